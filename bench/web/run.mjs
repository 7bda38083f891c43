// The web build's page measured in Debian's Chromium, headless, beside the
// browser's own floor (bench/web/floor.html: one putImageData of a 400 x 400
// page every 10 ms), both in one browser and one run, and beside the native
// Linux program for the large background. Prints a Markdown report:
//
//   node bench/web/run.mjs --page FOLDER --native ANIMATION --pictures FOLDER --photo FILE
//                          [--frames N] [--runs R]
//
// FOLDER is the web build's page (build-web/animation/web), ANIMATION the
// Linux build's program and --pictures its pictures, FILE a 24-megapixel JPEG
// (bench/make_photo). bench/run runs it (bench/run --web). For each row, each
// run:
// - frame period: the time between the page's consecutive shows, from
//   performance.now() in window.graphicsOnShow, over N frames after 30;
// - CPU per frame: the browser's processes together (the browser, its GPU
//   process, renderers and helpers: every descendant of the process
//   puppeteer started), their user and system time from /proc/PID/stat over
//   the same frames, per frame;
// - first page and first frame with the car: performance.now()
//   (milliseconds from the navigation's start) at the show of frame 0, the
//   black page initwindow shows, and of frame 2, the first with the car;
// - the pictures drawn: from frame 0 to frame 2 of a start of the program
//   (its three readimagefile calls and one delay(10)), in the page with the
//   default pictures and, given through the file input, with FILE as the
//   background; natively, the same span in the kit's measuring log
//   (GRAPHICS_MEASURE_LOG, headless window);
// and the page's animation.wasm and animation.js gzipped (zlib at level 9).
// The figures are medians of R runs. Measured here, never asserted.
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { gzipSync } from 'node:zlib';

import { launch, paths, pictureNames, serve, temporaryFolder, timeout } from '../../tests/web/support.mjs';

const { values: options } = parseArgs({
  options: {
    page: { type: 'string' }, native: { type: 'string' }, pictures: { type: 'string' }, photo: { type: 'string' },
    frames: { type: 'string', default: '500' }, runs: { type: 'string', default: '5' },
  },
});
for (const name of ['page', 'native', 'pictures', 'photo'])
  if (!options[name]) throw new Error(`bench/web/run.mjs: --${name} is needed`);
for (const name of ['page', 'native', 'pictures', 'photo']) options[name] = path.resolve(options[name]);
const frames = Number(options.frames), runs = Number(options.runs);
const here = path.dirname(fileURLToPath(import.meta.url));
const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// The user and system time, in ms, of `root` and of every process
// descending from it, by process id.
function treeCpu(root) {
  const parent = new Map(), cpu = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${entry}/stat`, 'utf8'); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');  // from field 3, the state
    parent.set(Number(entry), Number(fields[1]));
    cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) * 1000 / ticks);
  }
  const tree = new Map();
  for (const [pid, time] of cpu)
    for (let p = pid; p > 1; p = parent.get(p) ?? 0)
      if (p === root) { tree.set(pid, time); break; }
  return tree;
}

// The CPU time the tree spent from `before` to `after` (treeCpu): a process
// that ended between them (the renderer of a tab closed before) counts for
// nothing, one that started for all of its time.
function cpuSpent(before, after) {
  let spent = 0;
  for (const [pid, time] of after) spent += time - (before.get(pid) ?? 0);
  return spent;
}

// Runs before the page's scripts: the time of each show, a list per start.
function recordTimes() {
  window.times = [];
  window.graphicsOnShow = (frame) => {
    if (frame === 0) window.times.push([]);
    window.times[window.times.length - 1]?.push(performance.now());
  };
}

const median = (values) => {
  const v = [...values].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// One run of a page: its frame period and CPU per frame over `frames` frames
// after the first 30, and its time at frame 2 and from frame 0 to frame 2.
async function measure(browser, url) {
  const tab = await browser.newPage();
  try {
    await tab.evaluateOnNewDocument(recordTimes);
    await tab.goto(url, { waitUntil: 'load', timeout: timeout.page });
    await tab.waitForFunction(() => window.times[0]?.length >= 30, { timeout: timeout.run, polling: 100 });
    const pid = browser.process().pid;
    const first = await tab.evaluate(() => window.times[0].length);
    const cpu0 = treeCpu(pid);
    await sleep(frames * 10);
    await tab.waitForFunction((n) => window.times[0].length >= n, { timeout: timeout.run, polling: 100 },
                              first + frames);
    const cpu1 = treeCpu(pid);
    const times = await tab.evaluate(() => window.times[0]);
    const last = times.length - 1;
    const periods = [];
    for (let i = first; i < last; ++i) periods.push(times[i] - times[i - 1]);
    return {
      period: median(periods),
      cpu: cpuSpent(cpu0, cpu1) / (last - first + 1),
      car: times[2],
      opened: times[0],
      drawn: times[2] - times[0],
    };
  } finally {
    await tab.close();
  }
}

// The page's time from frame 0 to frame 2 with the user's pictures `files`
// given through the file input, the start after the default pictures'.
async function drawnFromInput(browser, url, files) {
  const tab = await browser.newPage();
  try {
    await tab.evaluateOnNewDocument(recordTimes);
    await tab.goto(url, { waitUntil: 'load', timeout: timeout.page });
    await tab.waitForFunction(() => window.times[0]?.length >= 3, { timeout: timeout.run, polling: 50 });
    await (await tab.$('#pictures')).uploadFile(...files);
    await tab.waitForFunction(() => window.times[1]?.length >= 3, { timeout: timeout.run, polling: 50 });
    return tab.evaluate(() => window.times[1][2] - window.times[1][0]);
  } finally {
    await tab.close();
  }
}

// The native program's time from shown page 0 to shown page 2, headless, in
// `folder`, from the kit's measuring log.
function nativeDrawn(folder) {
  const work = temporaryFolder();
  try {
    const log = path.join(work.folder, 'measure.log');
    const env = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith('GRAPHICS_')));
    const run = spawnSync(options.native, [], {
      cwd: folder, stdio: 'ignore', timeout: timeout.run,
      env: { ...env, GRAPHICS_WINDOW: 'headless', GRAPHICS_MEASURE_LOG: log, GRAPHICS_MEASURE_FRAMES: '2' },
    });
    if (run.status !== 0) throw new Error(`the native program ended with ${run.error ?? run.status ?? run.signal}`);
    const shown = readFileSync(log, 'utf8').split('\n').filter((l) => l.startsWith('shown ')).map((l) => Number(l.split(' ')[1]));
    return (shown[2] - shown[0]) / 1e6;
  } finally {
    work.remove();
  }
}

const photoFolder = temporaryFolder();
const files = pictureNames.map((name) => path.join(photoFolder.folder, name));
copyFileSync(options.photo, files[0]);
copyFileSync(path.join(options.pictures, 'carro.bmp'), files[1]);
copyFileSync(path.join(options.pictures, 'carroM.bmp'), files[2]);

const server = await serve(options.page, { '/floor.html': path.join(here, 'floor.html') },
                           { isolated: true });
const browser = await launch();
const rows = { floor: [], page: [], photo: [], nativeDefault: [], nativePhoto: [] };
try {
  // The rows in turn, a run of each per round, so that the machine's drift
  // falls on all alike; the first round warms the browser and is not counted.
  for (let round = 0; round <= runs; ++round) {
    const floor = await measure(browser, `${server.url}/floor.html`);
    const page = await measure(browser, `${server.url}/index.html`);
    const photo = await drawnFromInput(browser, `${server.url}/index.html`, files);
    const nativeDefault = nativeDrawn(options.pictures);
    const nativePhoto = nativeDrawn(photoFolder.folder);
    if (round === 0) continue;
    Object.entries({ floor, page, photo, nativeDefault, nativePhoto }).forEach(([k, v]) => rows[k].push(v));
  }
} finally {
  await browser.close();
  await server.close();
  photoFolder.remove();
}

const m = (list, key) => median(key ? list.map((r) => r[key]) : list);
const gzipped = ['animation.wasm', 'animation.js'].map((f) => gzipSync(readFileSync(path.join(options.page, f)), { level: 9 }).length);
const version = execFileSync(paths.chromium, ['--version'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
const f = (x, digits = 3) => x.toFixed(digits);
const verdict = (x, limit, digits = 3) => `${x >= 0 ? '+' : ''}${f(x, digits)} (${x <= limit ? 'met' : 'missed'})`;
const period = m(rows.page, 'period') - m(rows.floor, 'period');
const cpu = m(rows.page, 'cpu') - m(rows.floor, 'cpu');
const car = m(rows.page, 'car');
const size = (gzipped[0] + gzipped[1]) / 1000;  // kB, as the target counts
const ratio = m(rows.photo) / m(rows.nativePhoto);
console.log(`The page in ${version}, headless, ${frames} shown pages a run, medians of ${runs} runs:`);
console.log();
console.log('| run | frame period median ms | browser CPU per frame ms | first page (frame 0) ms | first frame with the car ms | pictures drawn ms |');
console.log('|---|---:|---:|---:|---:|---:|');
console.log(`| floor: one 400 x 400 putImageData every 10 ms | ${f(m(rows.floor, 'period'))} | ${f(m(rows.floor, 'cpu'))} | | | |`);
console.log(`| animation page, default pictures | ${f(m(rows.page, 'period'))} | ${f(m(rows.page, 'cpu'))} | ${f(m(rows.page, 'opened'), 1)} | ${f(car, 1)} | ${f(m(rows.page, 'drawn'), 1)} |`);
console.log(`| animation page, 6000 x 4000 background (file input) | | | | | ${f(m(rows.photo), 1)} |`);
console.log(`| native Linux program, headless, default pictures | | | | | ${f(m(rows.nativeDefault), 1)} |`);
console.log(`| native Linux program, headless, 6000 x 4000 background | | | | | ${f(m(rows.nativePhoto), 1)} |`);
console.log();
console.log(`animation.wasm ${gzipped[0]} bytes and animation.js ${gzipped[1]} bytes gzipped (zlib at level 9).`);
console.log();
console.log('| target | figure |');
console.log('|---|---:|');
console.log(`| frame period median, at most 0.2 ms above the floor | ${verdict(period, 0.2)} |`);
console.log(`| browser CPU per frame, at most 0.2 ms above the floor | ${verdict(cpu, 0.2)} |`);
console.log(`| first frame with the car, at most 150 ms after navigation start | ${f(car, 1)} (${car <= 150 ? 'met' : 'missed'}) |`);
console.log(`| wasm and JS gzipped, at most 300 kB | ${f(size, 1)} kB (${size <= 300 ? 'met' : 'missed'}) |`);
console.log(`| 6000 x 4000 background drawn, at most 1.5 x native | ${f(ratio, 2)} x (${ratio <= 1.5 ? 'met' : 'missed'}) |`);
