// What the browser tests (and bench/web/run.mjs) share: a static server on
// 127.0.0.1, Debian's Chromium started headless through puppeteer-core, the
// page's shown frames read back from its canvas, and the Linux build's
// program run headless for the frames to compare them with.
//
// Paths come from the environment scripts/web-tests sets, with defaults for
// a run from the repository: WEB_PAGE (the web build's page folder,
// build-web/animation/web), LINUX_ANIMATION (build/animation/animation),
// LINUX_PICTURES (build/pictures) and CHROMIUM (/usr/bin/chromium).
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

const repository = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const paths = {
  page: process.env.WEB_PAGE || path.join(repository, 'build-web/animation/web'),
  animation: process.env.LINUX_ANIMATION || path.join(repository, 'build/animation/animation'),
  pictures: process.env.LINUX_PICTURES || path.join(repository, 'build/pictures'),
  chromium: process.env.CHROMIUM || '/usr/bin/chromium',
};
export const pictureNames = ['PGS_img01.jpg', 'carro.bmp', 'carroM.bmp'];
export const side = 400;

// Every wait is bounded: a page that stops answering fails its test.
export const timeout = { page: 20_000, run: 60_000 };

export function temporaryFolder() {
  const folder = mkdtempSync(path.join(tmpdir(), 'web-tests-'));
  return { folder, remove: () => rmSync(folder, { recursive: true, force: true }) };
}

const types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.jpg': 'image/jpeg',
  '.bmp': 'image/bmp',
  '.png': 'image/png',
  '.gif': 'image/gif',
  '.json': 'application/json',
};

// Serves the files of `root` on 127.0.0.1 at a free port; `extra` maps a URL
// path ('/floor.html') to a file served in place of the folder's, or to null
// for a file not served (not found) where the folder has one. Answers
// { url, close }. With `isolated` the pages are cross-origin isolated (COOP
// and COEP), where the browser's performance.now() has microseconds rather
// than steps of 0.1 ms.
export async function serve(root, extra = {}, { isolated = false } = {}) {
  const server = createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = name in extra ? extra[name] : path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    let body;
    try {
      if (file === null) throw new Error('not served');
      if (!(name in extra) && !file.startsWith(root + path.sep)) throw new Error('outside');
      if (!statSync(file).isFile()) throw new Error('not a file');
      body = readFileSync(file);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': types[path.extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
      ...(isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {}),
    });
    response.end(body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }),
  };
}

// Debian's Chromium, headless (as root it runs only without its sandbox).
export function launch(extraArgs = []) {
  // Its shared memory among the temporary files, as a container's /dev/shm may be small.
  const args = ['--no-first-run', '--no-default-browser-check', '--disable-extensions', '--disable-dev-shm-usage',
                ...extraArgs];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: paths.chromium, headless: true, args, timeout: timeout.page,
                            protocolTimeout: timeout.run });
}

// A digest of a frame's RGB bytes, from RGBA pixels (a canvas's image data):
// two 32-bit FNV-1a lanes over different byte orders. Defined once and run
// both here and in the page, where the canvas is read back as it is shown.
export function frameDigest(rgba) {
  let a = 0x811c9dc5, b = 0x01000193 ^ 0x5bd1e995;
  for (let i = 0; i < rgba.length; i += 4) {
    const rgb = rgba[i] << 16 | rgba[i + 1] << 8 | rgba[i + 2];
    a = Math.imul(a ^ rgb, 0x01000193);
    b = Math.imul(b ^ (rgb >>> 8 | (rgb & 0xff) << 16), 0x5bd1e995) ^ (b >>> 15);
  }
  return (a >>> 0).toString(16).padStart(8, '0') + (b >>> 0).toString(16).padStart(8, '0');
}

// The DOM key events that stand for a headless key script's codes.
const keyEvents = {
  27: { key: 'Escape', code: 'Escape', keyCode: 27 },
  32: { key: ' ', code: 'Space', keyCode: 32 },
  97: { key: 'a', code: 'KeyA', keyCode: 65 },
};

// Runs in the page before its own scripts: window.graphicsOnShow reads each
// shown frame back from the canvas, keeps its digest in window.shown (the
// frames of each start of the program in a list of their own, a start being
// a frame 0), and, where `expected` digests are given, the first frame that
// differs from them whole (`expected` = { start, frames }: the digests of
// that start's frames). At frame N it dispatches the keydown events of
// `script[N]`, as the headless window types a script's keys after frame N.
function recordFrames(digestSource, script, expected) {
  const digest = new Function(`return (${digestSource})`)();
  window.shown = { runs: [], differing: null, sizes: [] };
  window.graphicsOnShow = (frame, canvas) => {
    const context = canvas.getContext('2d');
    const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
    if (frame === 0) window.shown.runs.push([]);
    const run = window.shown.runs[window.shown.runs.length - 1];
    if (!run) return;  // a start's frames begin at frame 0
    const d = digest(rgba);
    run.push(d);
    if (window.shown.sizes.length < 1) window.shown.sizes.push([canvas.width, canvas.height]);
    const start = window.shown.runs.length - 1;
    if (expected && start === expected.start && frame < expected.frames.length && d !== expected.frames[frame] &&
        !window.shown.differing)
      window.shown.differing = { frame, rgba: Array.from(rgba) };
    for (const key of script[frame] ?? []) {
      const init = { ...key, bubbles: true, cancelable: true };
      document.dispatchEvent(new KeyboardEvent('keydown', init));
      document.dispatchEvent(new KeyboardEvent('keyup', init));
    }
  };
}

// A headless key script ("90:32,260:27") as the keydown events to dispatch
// after each frame.
export function scriptEvents(keys) {
  const script = {};
  for (const item of keys ? keys.split(',') : []) {
    const [frame, code] = item.split(':').map(Number);
    if (!keyEvents[code]) throw new Error(`no key event stands for code ${code}`);
    (script[frame] ??= []).push(keyEvents[code]);
  }
  return script;
}

// A new tab of `browser` on the page at `url` with its frames recorded
// (recordFrames), its viewport `viewport` where given (puppeteer's: width,
// height, deviceScaleFactor); answers the tab, its console's lines in
// `lines`.
export async function openPage(browser, url, { keys = '', expected = null, viewport = null } = {}) {
  const tab = await browser.newPage();
  tab.setDefaultTimeout(timeout.page);
  if (viewport) await tab.setViewport(viewport);
  const lines = [];
  tab.on('console', (message) => lines.push(message.text()));
  tab.on('pageerror', (error) => lines.push(`page error: ${error.message}`));
  await tab.evaluateOnNewDocument(recordFrames, frameDigest.toString(), scriptEvents(keys), expected);
  await tab.goto(url, { waitUntil: 'load', timeout: timeout.page });
  tab.lines = lines;
  return tab;
}

// Waits until the program in the tab has ended; answers its status (the
// body's data-status) and the status line of the page.
export async function ended(tab) {
  try {
    await tab.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: timeout.run, polling: 50 });
  } catch (error) {
    // What the page said on its console, where it says why.
    throw new Error(`${error.message}; the page's console: ${JSON.stringify(tab.lines ?? [])}`);
  }
  return tab.evaluate(() => ({
    status: Number(document.body.dataset.status),
    text: document.getElementById('status')?.textContent.trim() ?? '',
  }));
}

// The lines the program wrote (its standard output and error), which the
// page shows in its element "output", since the program's latest start.
export async function outputLines(tab) {
  const text = await tab.evaluate(() => document.getElementById('output')?.textContent ?? '');
  return text.split('\n').filter(Boolean);
}

// The recorded frames of the tab (recordFrames).
export function shownFrames(tab) {
  return tab.evaluate(() => window.shown);
}

// Waits until the tab's latest start of the program has shown `count` frames.
export function framesShown(tab, count, startsAtLeast = 1) {
  return tab.waitForFunction((n, starts) => window.shown.runs.length >= starts &&
                                 window.shown.runs[window.shown.runs.length - 1].length >= n,
                             { timeout: timeout.run, polling: 50 }, count, startsAtLeast);
}

// Splits a headless frame stream (frame_stream.h: a 32-bit width and height,
// then 0x00RRGGBB values in this machine's byte order, which is little-endian
// here) into frames of RGBA pixels, as a canvas holds them.
export function* streamFrames(bytes) {
  for (let at = 0; at + 8 <= bytes.length;) {
    const width = bytes.readUInt32LE(at), height = bytes.readUInt32LE(at + 4);
    const size = width * height * 4;
    if (at + 8 + size > bytes.length) throw new Error('the frame stream ends inside a frame');
    const rgba = new Uint8Array(size);
    for (let i = 0, j = at + 8; i < size; i += 4, j += 4) {
      rgba[i] = bytes[j + 2];
      rgba[i + 1] = bytes[j + 1];
      rgba[i + 2] = bytes[j];
      rgba[i + 3] = 255;
    }
    yield { width, height, rgba };
    at += 8 + size;
  }
}

// Runs the Linux build's program headless in `folder` with the key script
// `keys` and, where given, a close after frame `close` and more settings in
// `env`; answers its status, standard error, its frames' digests, the frames
// listed in `keep` whole (RGBA), and the key and picture logs.
export async function linuxRun(folder, { keys = '', close = null, env = {}, keep = [] } = {}) {
  const work = temporaryFolder();
  try {
    const files = {
      frames: path.join(work.folder, 'frames'),
      keys: path.join(work.folder, 'keys.log'),
      pictures: path.join(work.folder, 'pictures.log'),
    };
    const settings = {
      GRAPHICS_WINDOW: 'headless',
      GRAPHICS_HEADLESS_FRAMES: files.frames,
      GRAPHICS_KEY_LOG: files.keys,
      GRAPHICS_PICTURE_LOG: files.pictures,
      ...(keys ? { GRAPHICS_HEADLESS_KEYS: keys } : {}),
      ...(close !== null ? { GRAPHICS_HEADLESS_CLOSE: String(close) } : {}),
      ...env,
    };
    const environment = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('GRAPHICS_')));
    const child = spawn(paths.animation, [], { cwd: folder, env: { ...environment, ...settings },
                                              stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    const status = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => { child.kill('SIGKILL'); reject(new Error('the Linux program did not end')); },
                               timeout.run);
      child.on('error', reject);
      child.on('exit', (code, signal) => { clearTimeout(timer); resolve(signal ? signal : code); });
    });
    // A window that did not open left its files unmade.
    const bytes = (file) => existsSync(file) ? readFileSync(file) : Buffer.alloc(0);
    const frames = [], kept = {};
    let index = 0;
    for (const frame of streamFrames(bytes(files.frames))) {
      frames.push(frameDigest(frame.rgba));
      if (keep.includes(index)) kept[index] = frame.rgba;
      ++index;
    }
    const read = (file) => bytes(file).toString('utf8').split('\n').filter(Boolean);
    return { status, stderr, frames, kept, keyLog: read(files.keys), pictureLog: read(files.pictures) };
  } finally {
    work.remove();
  }
}

// Where two runs' frames first differ, in words: the frame, and its first
// pixel that differs where both frames are at hand.
export function firstDifference(page, linux, differing, linuxFrame) {
  const n = Math.min(page.length, linux.length);
  let frame = 0;
  while (frame < n && page[frame] === linux[frame]) ++frame;
  if (frame === n && page.length === linux.length) return null;
  let words = `the page showed ${page.length} frames and the Linux build ${linux.length}; ` +
              (frame < n ? `they first differ at frame ${frame}` : `the first ${n} are the same`);
  if (differing && linuxFrame && differing.frame === frame) {
    for (let i = 0; i < linuxFrame.length; i += 4) {
      const a = differing.rgba.slice(i, i + 3), b = Array.from(linuxFrame.slice(i, i + 3));
      if (a.some((v, c) => v !== b[c])) {
        const p = i / 4;
        words += `, first at pixel (${p % side}, ${Math.floor(p / side)}): page RGB ${a}, Linux RGB ${b}`;
        break;
      }
    }
  }
  return words;
}

// The query string that sets the program's environment in the page.
export function query(settings) {
  const pairs = Object.entries(settings).map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(v)}`);
  return pairs.length ? `?${pairs.join('&')}` : '';
}
