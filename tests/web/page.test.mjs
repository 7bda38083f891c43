// The web build's page (build-web/animation/web/) in Debian's Chromium,
// headless, served on 127.0.0.1, against the Linux build's program run
// headless on the same pictures and keys: the frames the page shows, read
// back from its canvas as each is shown, byte for byte; keys typed for real,
// and text an input method composes;
// the canvas sharp at device pixel ratios above 1; settings from the
// address; the ends of the program; the user's own pictures, and broken and
// missing ones.
//
//   node --test tests/web/page.test.mjs    (scripts/web-tests runs it, after the build)
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { ownPictures, readPng } from './pictures.mjs';
import {
  ended, firstDifference, framesShown, launch, linuxRun, openPage, outputLines, paths, pictureNames, query, serve,
  shownFrames, side, temporaryFolder,
} from './support.mjs';

let server, browser;
before(async () => {
  server = await serve(paths.page);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// The page's frames of one start against the Linux run's, every one.
async function sameFrames(tab, linux, start = 0, count = linux.frames.length) {
  const shown = await shownFrames(tab);
  if (linux.frames.length) assert.deepEqual(shown.sizes[0], [side, side], 'the canvas holds 400 × 400 pixels');
  const page = shown.runs[start] ?? [];
  const frames = page.slice(0, count);
  let difference = firstDifference(frames, linux.frames.slice(0, count), shown.differing, null);
  if (difference && shown.differing) {
    // The Linux frame where they first differ, for its first pixel that does.
    const again = await linux.again([shown.differing.frame]);
    difference = firstDifference(frames, linux.frames.slice(0, count), shown.differing,
                                 again.kept[shown.differing.frame]);
  }
  assert.equal(difference, null, difference ?? '');
}

// A Linux run that can be run again, keeping some frames whole.
async function linux(folder, options) {
  const run = await linuxRun(folder, options);
  run.again = (keep) => linuxRun(folder, { ...options, keep });
  return run;
}

const url = (settings = {}) => `${server.url}/index.html${query(settings)}`;

describe('the frames the page shows', () => {
  test('are the Linux build\'s, byte for byte, through two turns, a turn by a letter and Esc', async () => {
    // Space turns the car after frames 90 and 170, a after 330 (the car at
    // the window's other side), Esc ends the program after frame 400.
    const keys = '90:32,170:32,330:97,400:27';
    const run = await linux(paths.pictures, { keys });
    assert.equal(run.status, 0, run.stderr);
    assert.equal(run.frames.length, 401, 'the Linux program shows frames 0 to 400');
    const tab = await openPage(browser, url(), { keys, expected: { start: 0, frames: run.frames } });
    try {
      assert.deepEqual(await ended(tab), { status: 0, text: 'The program ended with status 0.' });
      await sameFrames(tab, run);
      assert.equal((await shownFrames(tab)).runs.length, 1, 'the program started once');
    } finally {
      await tab.close();
    }
  });
});

// Presses a chord such as 'Shift+KeyZ' with puppeteer's keyboard, as a user
// types it: the modifiers down, the key pressed, the modifiers up.
async function press(tab, chord) {
  const keys = chord.split('+');
  const key = keys.pop();
  for (const modifier of keys) await tab.keyboard.down(modifier);
  await tab.keyboard.press(key);
  for (const modifier of keys.reverse()) await tab.keyboard.up(modifier);
}

// Keys pressed as Chromium reports them where puppeteer's keyboard has no
// name for them: each [key, code, key code, text] goes down and up, as a
// browser's keyboard events of the user's layout, through the same input
// path as puppeteer's keyboard.
function pressed(...keys) {
  return async (tab) => {
    const session = await tab.createCDPSession();
    for (const [key, code, windowsVirtualKeyCode, text] of keys) {
      const location = code.startsWith('Numpad') ? 3 : 0;
      const fields = { key, code, windowsVirtualKeyCode, location };
      await session.send('Input.dispatchKeyEvent',
                         { type: text ? 'keyDown' : 'rawKeyDown', ...fields, ...(text ? { text, unmodifiedText: text } : {}) });
      await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...fields });
    }
    await session.detach();
  };
}

// A dead key (the acute accent of a layout with dead keys), then E: a
// keydown of the dead key, which types nothing, then one that types é.
const deadAcuteThenE = pressed(['Dead', 'Quote', 222], ['é', 'KeyE', 69, 'é']);
// The keypad's 8 with NumLock on, which types its digit.
const keypad8WithNumLock = pressed(['8', 'Numpad8', 104, '8']);

// The keys typed, in order, and the codes the kit gives for them on Linux
// (the real-window tests check the same codes on X11 and Wayland).
// puppeteer's keypad keys are those of NumLock off: its 8 is the arrow up,
// its 5 the key that stands for none.
const typed = [
  [['KeyA', 'Shift+KeyZ', 'Digit5', 'Space'], [97, 90, 53, 32]],
  [['Enter', 'Tab', 'Backspace'], [13, 9, 8]],
  [['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown', 'Insert', 'Delete'],
   [72, 80, 75, 77, 71, 79, 73, 81, 82, 83]],
  [['F1', 'F10', 'F11', 'F12'], [59, 68, 133, 134]],
  [['Control+KeyA', 'Numpad8', 'Numpad5', 'NumpadEnter'], [1, 72, 0, 13]],
  [[keypad8WithNumLock, deadAcuteThenE], [56, 233]],
  [['Escape'], [27]],
];

// Text an input method composes, as Chromium hears it from one: a key it
// takes (the key value "Process", key code 229), the composition's text set,
// then committed. Each of `texts` is one composition.
function composed(...texts) {
  return async (tab) => {
    const session = await tab.createCDPSession();
    for (const text of texts) {
      const process = { key: 'Process', code: '', windowsVirtualKeyCode: 229 };
      await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...process });
      await session.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...process });
      await session.send('Input.insertText', { text });
    }
    await session.detach();
  };
}

// A dead key (the grave accent), then E, where an input method composes
// with dead keys: the dead key's keydown starts a composition of the accent,
// E's keydown comes while it is on, with E's own text, and the composition
// ends with è.
async function deadGraveThenEComposed(tab) {
  const session = await tab.createCDPSession();
  const dead = { key: 'Dead', code: 'Backquote', windowsVirtualKeyCode: 192 };
  const e = { key: 'è', code: 'KeyE', windowsVirtualKeyCode: 69 };
  await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...dead });
  await session.send('Input.imeSetComposition', { text: '`', selectionStart: 1, selectionEnd: 1 });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...dead });
  await session.send('Input.dispatchKeyEvent', { type: 'keyDown', ...e, text: 'è', unmodifiedText: 'è' });
  await session.send('Input.imeSetComposition', { text: 'è', selectionStart: 1, selectionEnd: 1 });
  await session.send('Input.insertText', { text: 'è' });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...e });
  await session.detach();
}

// Text put in with no key that types it, as an on-screen keyboard puts it.
const inserted = (text) => async (tab) => {
  const session = await tab.createCDPSession();
  await session.send('Input.insertText', { text });
  await session.detach();
};

describe('keys typed into the page', () => {
  test('give the codes Linux gives, and turn the car as the same codes do on Linux', async () => {
    // The key log (a line "P C" per code handed out: P the kbhit calls so
    // far) goes to the program's output, which the page shows.
    const tab = await openPage(browser, url({ GRAPHICS_KEY_LOG: '/dev/stdout' }));
    let status;
    try {
      await framesShown(tab, 20);
      for (const [keys] of typed)
        for (const key of keys) await (typeof key === 'function' ? key(tab) : press(tab, key));
      status = await ended(tab);
      assert.equal(status.status, 0, 'Esc ends the program with status 0');
      const log = (await outputLines(tab)).filter((line) => /^\d+ \d+$/.test(line));
      assert.deepEqual(log.map((line) => Number(line.split(' ')[1])), typed.flatMap(([, codes]) => codes));

      // The frame after which a key handed out at poll P was typed, from a
      // Linux run: the key of a script's frame 50 is handed out at one poll.
      const calibration = await linuxRun(paths.pictures, { keys: '50:97,60:27' });
      const offset = 50 - Number(calibration.keyLog[0].split(' ')[0]);
      // Each code the page handed out, typed on Linux right before the poll
      // that handed it out: the same frames, and the same key log.
      const keys = log.map((line) => line.split(' ').map(Number)).map(([poll, code]) => `${poll + offset}:${code}`);
      const run = await linux(paths.pictures, { keys: keys.join(',') });
      assert.equal(run.status, 0, run.stderr);
      assert.deepEqual(run.keyLog, log, 'the Linux program hands out the same codes at the same polls');
      await sameFrames(tab, run);
    } finally {
      await tab.close();
    }
  });

  // Each step and the codes the program gets for it, those Linux gives
  // (graphics.h's key table: a character past Latin-1 0).
  const steps = [
    [composed('é', 'ñ'), [233, 241]],
    [inserted('ç'), [231]],
    [composed('€'), [0]],
    [deadGraveThenEComposed, [232]],
    // The page's own button keeps its keys; a click on the canvas gives
    // the program its keys and its compositions again.
    [async (tab) => { await tab.focus('#close'); await tab.keyboard.press('KeyB'); }, []],
    [async (tab) => { await tab.click('#screen'); await composed('ü')(tab); }, [252]],
    [(tab) => tab.keyboard.press('Escape'), [27]],
  ];
  test('text an input method composes gives each character the code Linux gives it, once', async () => {
    const tab = await openPage(browser, url({ GRAPHICS_KEY_LOG: '/dev/stdout' }));
    try {
      await framesShown(tab, 20);
      for (const [step] of steps) await step(tab);
      assert.equal((await ended(tab)).status, 0, 'Esc ends the program with status 0');
      const log = (await outputLines(tab)).filter((line) => /^\d+ \d+$/.test(line));
      assert.deepEqual(log.map((line) => Number(line.split(' ')[1])), steps.flatMap(([, codes]) => codes));
      // The field that took the text goes with the program, and the
      // user's typing with it.
      assert.equal(await tab.evaluate(() => document.querySelectorAll('textarea').length), 0,
                   'no text field is left on the page once the program has ended');
    } finally {
      await tab.close();
    }
  });
});

describe('the canvas on a screen that enlarges pages', () => {
  // Each device pixel of the canvas on screen is the page pixel under it:
  // at a whole ratio each page pixel an exact square, at 1.5 each device
  // pixel one of the page pixels it falls on, never a blend of them.
  for (const ratio of [1.5, 2, 3]) {
    test(`shows each page pixel sharp at a device pixel ratio of ${ratio}`, async () => {
      const tab = await openPage(browser, url(), { keys: '40:27', viewport: { width: 600, height: 900, deviceScaleFactor: ratio } });
      try {
        assert.equal((await ended(tab)).status, 0);
        const { box, page } = await tab.evaluate(() => {
          const canvas = document.getElementById('screen');
          const r = canvas.getBoundingClientRect();
          return { box: { x: r.x, y: r.y, width: r.width, height: r.height },
                   page: Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data) };
        });
        assert.deepEqual([box.width, box.height], [side, side], 'the canvas is 400 × 400 CSS pixels');
        const shot = readPng(Buffer.from(await tab.screenshot({ clip: box, type: 'png' })));
        assert.deepEqual([shot.width, shot.height], [side * ratio, side * ratio]);
        const under = (d) => [...new Set([Math.floor(d / ratio), Math.min(side - 1, Math.floor((d + 0.5) / ratio))])];
        let blended = 0, first = '';
        for (let y = 0; y < shot.height; ++y) {
          for (let x = 0; x < shot.width; ++x) {
            const at = (y * shot.width + x) * 4;
            const same = under(y).some((py) => under(x).some((px) => {
              const p = (py * side + px) * 4;
              return page[p] === shot.rgba[at] && page[p + 1] === shot.rgba[at + 1] && page[p + 2] === shot.rgba[at + 2];
            }));
            if (!same && !blended++) first = `device pixel (${x}, ${y}): ${Array.from(shot.rgba.slice(at, at + 3))}`;
          }
        }
        assert.equal(blended, 0, `${blended} device pixels are none of the page pixels under them, first ${first}`);
      } finally {
        await tab.close();
      }
    });
  }
});

describe('the settings in the page\'s address', () => {
  // Each setting as the program's environment, as on Linux: the same end,
  // the same frames and the same lines.
  const cases = [
    ['the measuring mode ends the program after shown page 50', { GRAPHICS_MEASURE_FRAMES: '50' }, 0],
    ['a setting the kit cannot use ends it with status 1 and its one line', { GRAPHICS_MEASURE_FRAMES: 'abc' }, 1],
    ['a misspelt setting ends it with status 1 and its one line', { GRAPHICS_MESURE_FRAMES: '50' }, 1],
  ];
  for (const [name, settings, status] of cases) {
    test(name, async () => {
      const run = await linux(paths.pictures, { env: settings, close: 1000 });
      assert.equal(run.status, status, run.stderr);
      const tab = await openPage(browser, url(settings), { expected: { start: 0, frames: run.frames } });
      try {
        assert.deepEqual(await ended(tab), { status, text: `The program ended with status ${status}.` });
        assert.deepEqual(await outputLines(tab), run.stderr.split('\n').filter(Boolean));
        await sameFrames(tab, run);
      } finally {
        await tab.close();
      }
    });
  }
});

describe('the program ends', () => {
  test('by the page\'s Close, with status 0, and shows no frame after', async () => {
    const tab = await openPage(browser, url());
    try {
      await framesShown(tab, 10);
      await tab.click('#close');
      assert.deepEqual(await ended(tab), { status: 0, text: 'The program ended with status 0.' });
      const count = (await shownFrames(tab)).runs[0].length;
      // A few of the browser's frames later, still no more.
      await tab.evaluate(() => new Promise((done) => setTimeout(done, 100)));
      assert.equal((await shownFrames(tab)).runs[0].length, count);
    } finally {
      await tab.close();
    }
  });
});

// The user's pictures broken in turn, each passed over as on Linux: its
// layer is left out and the program runs on with the others.
function brokenBackground() {
  const jpeg = readFileSync(path.join(paths.pictures, 'PGS_img01.jpg'));
  return { ...ownPictures(), 'PGS_img01.jpg': jpeg.subarray(0, Math.floor(jpeg.length / 3)) };  // cut short
}
function brokenCar() {
  return { ...ownPictures(), 'carro.bmp': Buffer.from('not a picture at all\n'), 'carroM.bmp': Buffer.alloc(0) };
}

// Gives the page the files named through its file input, or dropped onto
// its middle as a file manager drops them.
async function give(tab, files, dropped) {
  if (!dropped) {
    const input = await tab.$('#pictures');
    assert.ok(input, 'the page has its file input');
    await input.uploadFile(...files);
    return;
  }
  const session = await tab.createCDPSession();
  const data = { items: [], files, dragOperationsMask: 1 };  // copy
  for (const type of ['dragEnter', 'dragOver', 'drop'])
    await session.send('Input.dispatchDragEvent', { type, x: 200, y: 200, data });
  await session.detach();
}

describe('the pictures', () => {
  // Each case: the pictures given through the file input (or `dropped` onto
  // the page), after which the program starts again (start 1), or, with none
  // given, the default ones the page fetches, of which those named in
  // `missing` are not there.
  const cases = [
    { name: 'the user\'s own, through the file input, are drawn as Linux draws them', given: ownPictures },
    { name: 'the user\'s own, dropped onto the page, are drawn as Linux draws them', given: ownPictures, dropped: true },
    { name: 'a background cut short is passed over as on Linux', given: brokenBackground },
    { name: 'a car that is no picture and an empty mask are passed over as on Linux', given: brokenCar },
    { name: 'a default picture that is missing is passed over as on Linux', missing: ['carro.bmp'] },
  ];
  for (const { name, given, dropped = false, missing = [] } of cases) {
    test(name, async () => {
      const folder = temporaryFolder();
      const frames = 30, start = given ? 1 : 0;
      const pageServer = missing.length ? await serve(paths.page, Object.fromEntries(missing.map((f) => [`/${f}`, null])))
                                        : null;
      try {
        const files = given ? given() : Object.fromEntries(pictureNames.filter((f) => !missing.includes(f))
                                                               .map((f) => [f, readFileSync(path.join(paths.pictures, f))]));
        for (const [file, bytes] of Object.entries(files)) writeFileSync(path.join(folder.folder, file), bytes);
        const run = await linux(folder.folder, { close: frames - 1 });
        assert.equal(run.status, 0, run.stderr);
        assert.equal(run.stderr, '', 'Linux says nothing of the pictures on standard error');
        assert.ok(new Set(run.frames).size > 1, 'the Linux program draws something');
        // The picture log of each, the page's in the program's output.
        const address = `${(pageServer ?? server).url}/index.html${query({ GRAPHICS_PICTURE_LOG: '/dev/stdout' })}`;
        const tab = await openPage(browser, address, { expected: { start, frames: run.frames } });
        try {
          if (given) {
            await framesShown(tab, 3);
            await give(tab, pictureNames.map((file) => path.join(folder.folder, file)), dropped);
          }
          await framesShown(tab, frames, start + 1);
          await sameFrames(tab, run, start, frames);
          assert.deepEqual(await outputLines(tab), run.pictureLog,
                           'the page logs the pictures it passed over as Linux does');
        } finally {
          await tab.close();
        }
      } finally {
        folder.remove();
        await pageServer?.close();
      }
    });
  }
});
