// The demo scene as the application and scene authors meet it: the bundle that the build made,
// and the page itself in a real browser engine (Debian's headless Chromium, software GL).
//
// usage: node scene_test.mjs --tool NIMBREL_PACK --bundle VESKO_APP --scene SCENE_ROOT
//                            --version VERSION [--chromium PATH] [--out FOLDER]
// SCENE_ROOT is the folder that holds ovix/. Screenshots are written to FOLDER.
// Chromium is the one given, else the first chromium or chromium-browser on PATH; without one
// the test fails and names the package, since a test left out would pass unseen.

import { spawnSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Browser, sleep } from './chromium.mjs';
import { difference, meanColour, readPng } from './png.mjs';
import { RATE_SCRIPT } from './rate_script.mjs';
import { contentType, serve } from './serve.mjs';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (arg.startsWith('--') ? [...pairs, [arg.slice(2), all[i + 1]]] : pairs), []),
);
for (const required of ['tool', 'bundle', 'scene', 'version']) {
  if (!args[required]) {
    console.error('usage: node scene_test.mjs --tool NIMBREL_PACK --bundle VESKO_APP --scene SCENE_ROOT --version VERSION [--chromium PATH] [--out FOLDER]');
    process.exit(2);
  }
}
const out = args.out ?? '.';
const packs = join(args.bundle, 'Contents', 'Resources', 'nimbrels');
const settings = JSON.parse(readFileSync(join(args.scene, 'ovix', 'scene.json'), 'utf8'));

let passed = 0;
let failed = 0;
function check(what, ok, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok    ${what}${detail && !detail.includes('\n') ? ` (${detail})` : ''}`);
  } else {
    failed++;
    console.log(`FAIL  ${what}${detail ? `: ${detail}` : ''}`);
  }
}

function filesUnder(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? filesUnder(path) : [path];
  });
}

// --- The bundle -------------------------------------------------------------------------------

function checkBundle() {
  const plistPath = join(args.bundle, 'Contents', 'Info.plist');
  const plist = existsSync(plistPath) ? readFileSync(plistPath, 'utf8') : '';
  const value = (key) => plist.match(new RegExp(`<key>${key}</key>\\s*<string>([^<]*)</string>`))?.[1];
  check('Info.plist is a property list', /^<\?xml[^>]*\?>\s*<!DOCTYPE plist[^>]*>\s*<plist version="1.0">\s*<dict>[\s\S]*<\/dict>\s*<\/plist>\s*$/.test(plist));
  for (const [key, expected] of [
    ['CFBundleDisplayName', 'Vesko'], ['CFBundleName', 'Vesko'], ['CFBundleIdentifier', 'app.vesko.wallpaper'],
    ['CFBundleShortVersionString', args.version], ['CFBundleVersion', args.version], ['CFBundleExecutable', 'vesko'],
  ]) {
    check(`Info.plist ${key} is "${expected}"`, value(key) === expected, `found ${JSON.stringify(value(key))}`);
  }

  for (const [name, size] of [['ZovoDize.png', 17], ['ZovoDize@2x.png', 34]]) {
    const path = join(args.bundle, 'Contents', 'Resources', name);
    let image = null;
    try {
      image = readPng(readFileSync(path));
    } catch (error) {
      check(`${name} is a PNG`, false, error.message);
      continue;
    }
    const alpha = [];
    for (let i = 3; i < image.pixels.length; i += 4) alpha.push(image.pixels[i]);
    const opaque = alpha.filter((a) => a > 200).length / alpha.length;
    check(`${name} is ${size} by ${size} with a transparent background and a drawing on it`,
      image.width === size && image.height === size && alpha[0] === 0 && opaque > 0.2 && opaque < 0.8,
      `${image.width}x${image.height}, ${Math.round(opaque * 100)}% opaque`);
  }

  const verify = spawnSync(args.tool, ['verify', packs, args.scene], { encoding: 'utf8' });
  check('nimbrel-pack verify: every scene file has its pack, with the same bytes, and no pack is left over',
    verify.status === 0, `${verify.stdout}${verify.stderr}`.trim());

  const sceneFiles = filesUnder(args.scene).map((path) => relative(args.scene, path).split('\\').join('/'));
  const untyped = sceneFiles.filter((path) => contentType(path) === 'application/octet-stream');
  check('every scene file is served with a content type of its own', untyped.length === 0, untyped.join(', '));
  check('the entry page is ovix/index.html', sceneFiles.includes('ovix/index.html'));
  const packed = readdirSync(packs).reduce((sum, name) => sum + statSync(join(packs, name)).size, 0);
  check('the packed scene is under 2 MB', packed < 2 * 1024 * 1024, `${packed} bytes`);
  console.log(`info  packed scene: ${sceneFiles.length} files, ${packed} bytes`);
}

// --- The page ---------------------------------------------------------------------------------

// Counts the page's requests for animation frames and timers, from before its first script, and
// keeps the longest delay a timeout asked for since \`longest\` was last set to 0.
const HOOKS = `(() => {
  const calls = window.__calls = { animationFrames: 0, timeouts: 0, intervals: 0, longest: 0 };
  for (const [name, key] of [['requestAnimationFrame', 'animationFrames'], ['setTimeout', 'timeouts'], ['setInterval', 'intervals']]) {
    const original = window[name];
    window[name] = function (...rest) {
      calls[key]++;
      if (key === 'timeouts') calls.longest = Math.max(calls.longest, Number(rest[1]) || 0);
      return original.apply(this, rest);
    };
  }
})();`;

async function open(browser, server, query, { width = 960, height = 540, scale = 1, app = false } = {}) {
  const page = await browser.newPage({ width, height, deviceScaleFactor: scale });
  await page.addInitScript(HOOKS);
  if (app) await page.addInitScript(RATE_SCRIPT);
  await page.goto(`${server.url}ovix/index.html?${query}`);
  await page.waitFor('window.ovix && window.ovix.ready');
  return page;
}

const snapshot = (page) => page.evaluate('({ frames: ovix.frames, now: performance.now(), ...window.__calls })');
const screenshot = async (page, name) => {
  const png = await page.screenshot();
  if (name) writeFileSync(join(out, name), png);
  return readPng(png);
};

// Frames drawn per second at a rate, and the longest timer asked for meanwhile: at rest over two
// seconds once the rate has settled, or during a move to `view`, over 1.2 of its 1.8 seconds.
async function drawnRate(page, setRate, rate, view) {
  await page.evaluate(setRate(rate));
  await sleep(600);
  if (view) await page.evaluate(`window.nimbrelView('${view}')`);
  await sleep(view ? 200 : 0);
  // Timed in the page: a busy machine can delay the answers.
  await page.evaluate('window.__calls.longest = 0');
  const a = await snapshot(page);
  await sleep(view ? 1200 : 2000);
  const b = await snapshot(page);
  if (view) await page.waitFor('!ovix.moving', 3000);
  return { drawn: ((b.frames - a.frames) * 1000) / (b.now - a.now), longest: b.longest };
}

// A moving camera draws every frame of the rate: no timer waits longer than a frame (how many
// frames that makes depends on the machine). At rest only the clouds move, a step on every third
// frame of the rate, and the pacer sleeps between steps.
async function checkRates(page, label, setRate, [away, home]) {
  const measured = [];
  for (const [rate, view] of [[60, away], [60, null], [30, home], [30, null]]) {
    const { drawn, longest } = await drawnRate(page, setRate, rate, view);
    const frame = 1000 / rate;
    if (view) {
      check(`${label}: rate ${rate} waits no longer than a frame while the camera moves`, longest <= frame + 2,
        `longest timer ${longest.toFixed(1)} ms`);
    } else {
      const low = rate / 3 - 3;
      const high = rate / 3 + 2;
      check(`${label}: rate ${rate} at rest draws the clouds' ${rate / 3} steps a second and sleeps between them`,
        drawn >= low && drawn <= high && longest > 1.5 * frame, `${drawn.toFixed(1)} frames/s, longest timer ${longest.toFixed(1)} ms`);
    }
    measured.push(`${drawn.toFixed(1)} at ${rate} ${view ? 'moving' : 'at rest'}`);
  }
  console.log(`info  ${label}: frames/s ${measured.join(', ')}`);
}

async function checkStops(page, label, setRate) {
  await page.evaluate(setRate(0));
  await sleep(300);
  const a = await snapshot(page);
  const still = await screenshot(page);
  await sleep(1200);
  const b = await snapshot(page);
  check(`${label}: rate 0 requests no animation frame and starts no timer`,
    b.animationFrames === a.animationFrames && b.timeouts === a.timeouts && b.intervals === a.intervals,
    `${b.animationFrames - a.animationFrames} frames, ${b.timeouts - a.timeouts} timeouts, ${b.intervals - a.intervals} intervals requested`);
  check(`${label}: rate 0 draws nothing and the picture stands still`,
    b.frames === a.frames && difference(still, await screenshot(page)) === 0, `${b.frames - a.frames} frames drawn`);
}

function checkLooksLikeScene(image, label) {
  const sky = meanColour(image, [0, 0, 1, 0.12]);
  const sand = meanColour(image, [0, 0.85, 1, 1]);
  const wallpaper = [11, 36, 44];
  const away = (c) => Math.max(...c.map((v, i) => Math.abs(v - wallpaper[i])));
  const fmt = (c) => c.map(Math.round).join(',');
  check(`${label}: the screenshot shows a dusk sky above warm sand`,
    sky[2] > sky[1] && sand[0] > sand[2] + 20 && away(sky) > 20 && away(sand) > 60,
    `sky ${fmt(sky)}, sand ${fmt(sand)}`);
}

// Whether the scene's visible canvases, together, span the window from edge to edge.
const COVERS_SCREEN = `(() => {
  const boxes = [...document.querySelectorAll('canvas')].map((c) => c.getBoundingClientRect()).filter((r) => r.height > 0);
  const rows = boxes.map((r) => [r.top, r.bottom]).sort((a, b) => a[0] - b[0]);
  let reached = 0;
  for (const [top, bottom] of rows) if (top <= reached + 0.5) reached = Math.max(reached, bottom);
  return boxes.every((r) => r.left <= 0 && r.right >= innerWidth - 0.5) && reached >= innerHeight - 0.5;
})()`;

const sameCamera = (a, b) => Object.keys(b).every((key) => Math.abs(a[key] - b[key]) < 1e-6);

async function checkViews(page, label, setRate, shot) {
  await page.evaluate(setRate(60));
  await page.evaluate("window.nimbrelView?.('crest')");
  const moving = await page.evaluate('({ view: ovix.view, moving: ovix.moving })');
  check(`${label}: nimbrelView starts a transition to the view`, moving.view === 'crest' && moving.moving, JSON.stringify(moving));
  await page.waitFor('!ovix.moving', settings.transitionSeconds * 1000 + 3000);
  check(`${label}: the transition ends at the view's camera`, sameCamera(await page.evaluate('ovix.camera'), settings.views.crest));
  const crest = await screenshot(page, `ovix-${label}-crest.png`);
  const changed = difference(shot, crest, [0, 0.5, 1, 1]);
  check(`${label}: the new view shows the dunes from elsewhere`, changed > 8, `mean difference ${changed.toFixed(1)}`);
  await page.evaluate("window.nimbrelView?.('nowhere')");
  const after = await page.evaluate('({ view: ovix.view, moving: ovix.moving })');
  check(`${label}: an unknown view leaves the camera where it is`, after.view === 'crest' && !after.moving, JSON.stringify(after));

  // Stopped, a view change is drawn at once in a single frame, still without animation frames.
  await page.evaluate(setRate(0));
  await sleep(300);
  const a = await snapshot(page);
  await page.evaluate("window.nimbrelView?.('valley')");
  const b = await snapshot(page);
  const camera = await page.evaluate('ovix.camera');
  check(`${label}: while stopped a view change is drawn at once, in one frame`,
    sameCamera(camera, settings.views.valley) && b.frames === a.frames + 1 && b.animationFrames === a.animationFrames
      && b.timeouts === a.timeouts,
    `${b.frames - a.frames} frames, ${b.animationFrames - a.animationFrames} animation frames`);
}

// A move may be painted below the device pixels, to keep its rate; the picture it comes to rest
// at is painted at the device pixels again: its dunes match those of a page opened at that view.
async function checkSharpAfterMoves(browser, server, page, label, setRate) {
  const moved = await page.evaluate('ovix.moveSize');
  const size = await page.evaluate('ovix.size');
  check(`${label}: the page tells what its moves were painted at, at most the drawing's size`,
    Array.isArray(moved) && moved[0] <= size[0] && moved[1] <= size[1], `${JSON.stringify(moved)} of ${size.join('x')}`);
  await page.evaluate(setRate(60));
  await page.evaluate("window.nimbrelView('crest')");
  await page.waitFor('!ovix.moving', settings.transitionSeconds * 1000 + 3000);
  await sleep(200);
  const rested = await screenshot(page);
  const other = await open(browser, server, 'app=1&view=crest', { app: true });
  await other.evaluate(setRate(0));
  const apart = difference(rested, await screenshot(other), [0, 0.5, 1, 1]);
  check(`${label}: after a move the dunes are as sharp as on a page opened at the view`, apart < 0.2,
    `mean difference ${apart.toFixed(2)}, the move painted at ${JSON.stringify(await page.evaluate('ovix.moveSize'))}`);
}

async function checkDrift(page, label, setRate) {
  await page.evaluate(setRate(60));
  await sleep(400);
  const a = await screenshot(page);
  await sleep(1500);
  const b = await screenshot(page);
  const sky = difference(a, b, [0, 0, 1, 0.5]);
  const ground = difference(a, b, [0, 0.75, 1, 1]);
  check(`${label}: the clouds drift while the dunes stay put`, sky > 0.05 && ground < 0.05,
    `sky changed by ${sky.toFixed(3)}, ground by ${ground.toFixed(3)}`);
}

// The first frame, drawn before any rate arrives (the clouds where time 0 puts them), against
// the reference picture kept beside this test. It is this check's own screenshot
// (ovix-reference-now.png in the test's output folder) of a build whose picture was judged
// right; after a change that is meant to alter the picture, copy the new one over it.
const REFERENCE = join(dirname(fileURLToPath(import.meta.url)), 'reference-shot-960x540.png');

async function checkReference(browser, packedServer) {
  const label = 'reference';
  const page = await open(browser, packedServer, 'app=1&view=shot');
  const image = await screenshot(page, 'ovix-reference-now.png');
  if (!existsSync(REFERENCE)) {
    check(`${label}: a reference picture exists`, false, `none at ${REFERENCE}; this run's is in ${join(out, 'ovix-reference-now.png')}`);
    return;
  }
  const reference = readPng(readFileSync(REFERENCE));
  const whole = difference(image, reference);
  const sky = difference(image, reference, [0, 0, 1, 0.5]);
  const ground = difference(image, reference, [0, 0.5, 1, 1]);
  check(`${label}: the first frame matches the reference picture`, whole < 1.5 && sky < 2 && ground < 2,
    `mean difference ${whole.toFixed(2)} (sky ${sky.toFixed(2)}, ground ${ground.toFixed(2)}) of 255`);
}

async function checkPage(browser, packedServer, sourceServer) {
  const viaApp = (rate) => `window.__wallpaperSetRate(${rate})`;
  const direct = (rate) => `window.nimbrelRate(${rate})`;

  // Inside the application: the packed bundle, app=1, the application's rate script.
  {
    const label = 'app';
    const page = await open(browser, packedServer, 'app=1&view=shot', { app: true });
    const api = await page.evaluate('[typeof window.nimbrelRate, typeof window.nimbrelView]');
    check(`${label}: the page defines nimbrelRate and nimbrelView`, api[0] === 'function' && api[1] === 'function', api.join());
    await page.waitFor('ovix.rate === 30', 2000).catch(() => {});
    check(`${label}: the rate script's first rate, 30, reaches the page`, (await page.evaluate('ovix.rate')) === 30);
    check(`${label}: the software-rendered page draws with the 2D canvas`, (await page.evaluate('ovix.renderer')) === '2d');
    const preview = await page.evaluate("getComputedStyle(document.getElementById('preview')).display");
    check(`${label}: app=1 hides the preview panel`, preview === 'none', `display ${preview}`);
    console.log(`info  ${label}: first frame drawn ${Math.round(await page.evaluate('ovix.firstFrameMs'))} ms after navigation start`);
    const shot = await screenshot(page, 'ovix-app-shot.png');
    checkLooksLikeScene(shot, label);
    await checkDrift(page, label, viaApp);
    await checkRates(page, label, viaApp, ['crest', 'shot']);
    await checkStops(page, label, viaApp);
    await checkViews(page, label, viaApp, shot);
    await checkSharpAfterMoves(browser, packedServer, page, label, viaApp);
    check(`${label}: no errors on the console`, page.errors.length === 0, page.errors.join(' | '));
  }

  // WebGL2, forced on although it runs in software here, from the packed bundle as well.
  {
    const label = 'webgl2';
    const page = await open(browser, packedServer, 'app=1&view=shot&renderer=webgl2', { app: true });
    check(`${label}: the page draws with WebGL2 when asked to`, (await page.evaluate('ovix.renderer')) === 'webgl2');
    await page.evaluate(viaApp(60));
    await sleep(1000); // the fade from the first, 2D, frame
    const shot = await screenshot(page, 'ovix-webgl2-shot.png');
    checkLooksLikeScene(shot, label);
    const reference = readPng(readFileSync(join(out, 'ovix-app-shot.png')));
    const apart = difference(shot, reference);
    check(`${label}: the WebGL2 and the 2D renderer draw the same scene`, apart < 12, `mean difference ${apart.toFixed(1)}`);
    await checkDrift(page, label, viaApp);
    await checkStops(page, label, viaApp);
    await checkViews(page, label, viaApp, shot);
    check(`${label}: no errors on the console`, page.errors.length === 0, page.errors.join(' | '));
  }

  // A scene author's browser: the source folder, no app=1.
  {
    const label = 'browser';
    const page = await open(browser, sourceServer, 'view=valley');
    const a = await snapshot(page);
    await sleep(1000);
    const b = await snapshot(page);
    check(`${label}: the page animates on its own before any rate is set`, b.frames - a.frames >= 15, `${b.frames - a.frames} frames in a second`);
    check(`${label}: the view from the query is used at start`, (await page.evaluate('ovix.view')) === 'valley');
    const buttons = await page.evaluate("[...document.querySelectorAll('#preview button')].map((b) => b.textContent)");
    const shown = await page.evaluate("getComputedStyle(document.getElementById('preview')).display !== 'none'");
    check(`${label}: the preview panel is shown, with the views and rates`,
      shown && ['shot', 'crest', 'sky', '60', '30', '0'].every((label) => buttons.includes(label)), buttons.join());
    await checkRates(page, label, direct, ['crest', 'valley']);
    await checkStops(page, label, direct);
    await page.goto(`${sourceServer.url}ovix/index.html?view=nowhere`);
    await page.waitFor('window.ovix && window.ovix.ready');
    check(`${label}: an unknown view in the query starts at shot`, (await page.evaluate('ovix.view')) === 'shot');
    check(`${label}: no errors on the console`, page.errors.length === 0, page.errors.join(' | '));
  }

  // Any screen: a tall one at twice the pixel density, then a resize while stopped.
  {
    const label = 'portrait';
    const page = await open(browser, packedServer, 'app=1', { width: 540, height: 960, scale: 2, app: true });
    const size = await page.evaluate('ovix.size');
    const device = await page.evaluate("[...document.querySelectorAll('.stage canvas')].filter((c) => c.style.display !== 'none').map((c) => c.width)");
    check(`${label}: the drawing has the screen's device pixels, and so has every canvas across`,
      size[0] === 1080 && size[1] === 1920 && device.length > 0 && device.every((w) => w === 1080),
      `${size.join('x')}, canvases ${device.join(',')} wide`);
    check(`${label}: the canvases cover the whole screen`, await page.evaluate(COVERS_SCREEN));
    checkLooksLikeScene(await screenshot(page, 'ovix-portrait.png'), label);
    await page.evaluate(viaApp(0));
    await sleep(300);
    const a = await snapshot(page);
    await page.send('Emulation.setDeviceMetricsOverride', { width: 800, height: 600, deviceScaleFactor: 1, mobile: false });
    await page.waitFor('ovix.size[0] / ovix.size[1] > 1.3', 3000).catch(() => {});
    await sleep(300);
    const b = await snapshot(page);
    const resized = await page.evaluate('ovix.size');
    check(`${label}: a resize while stopped draws one frame at the new shape`,
      Math.abs(resized[0] / resized[1] - 800 / 600) < 0.01 && b.frames === a.frames + 1 && b.animationFrames === a.animationFrames
        && b.timeouts === a.timeouts,
      `${resized.join('x')}, ${b.frames - a.frames} frames`);
    check(`${label}: after the resize the canvases cover the whole screen again`, await page.evaluate(COVERS_SCREEN));
    check(`${label}: no errors on the console`, page.errors.length === 0, page.errors.join(' | '));
  }

  for (const [name, server] of [['packed bundle', packedServer], ['source folder', sourceServer]]) {
    check(`every file the page asked the ${name} for was there`, server.missing.length === 0, server.missing.join(', '));
  }
}

// --- Main -------------------------------------------------------------------------------------

checkBundle();

function onPath(names) {
  for (const folder of (process.env.PATH ?? '').split(':').filter(Boolean)) {
    for (const name of names) {
      if (existsSync(join(folder, name)))
        return join(folder, name);
    }
  }
  return null;
}

const chromium = args.chromium ? (existsSync(args.chromium) ? args.chromium : null)
  : onPath(['chromium', 'chromium-browser']);
if (!chromium) {
  console.log(`${passed} passed, ${failed + 1} failed`);
  console.log(`FAIL: the page checks need Chromium (Debian package chromium): ${args.chromium ?? 'none on PATH'}`);
  process.exit(1);
}

const packedServer = await serve({ tool: args.tool, packs });
const sourceServer = await serve({ folder: args.scene });
const browser = await Browser.launch({ executable: chromium });
try {
  await checkPage(browser, packedServer, sourceServer);
  await checkReference(browser, packedServer);
} catch (error) {
  check('the page checks ran to the end', false, error.stack);
} finally {
  await browser.close();
  await packedServer.close();
  await sourceServer.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
