// What the demo scene costs to draw: CPU time of Chromium's whole process tree (browser, GPU and
// renderer processes) while the page draws at 60, 30 and 0 frames per second, with software GL
// and software compositing, as on a machine without a GPU, in a headless window of the given
// size. The page is served from a loopback address and driven as the application drives it:
// app=1, the application's rate script, then each rate in turn. Also reports when the first
// frame was drawn, in a freshly started browser as at the application's start.
//
// usage: node scene_cost.mjs SCENE_ROOT [--chromium PATH] [--size 1920x1080] [--seconds 10]
//                            [--renderer 2d|webgl2] [--flags "EXTRA CHROMIUM FLAGS"]
// SCENE_ROOT is the folder that holds ovix/. Without --renderer the scene picks its renderer
// itself (the 2D canvas under software GL); --renderer webgl2 forces WebGL2 on all the same.

import { readdirSync, readFileSync } from 'node:fs';
import { Browser, sleep } from '../tests/scene/chromium.mjs';
import { serve } from '../tests/scene/serve.mjs';
import { RATE_SCRIPT } from '../tests/scene/rate_script.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 ? args.splice(i, 2)[1] : fallback;
};
const chromium = option('chromium', 'chromium');
const [width, height] = option('size', '1920x1080').split('x').map(Number);
const seconds = Number(option('seconds', '10'));
const renderer = option('renderer', '');
const flags = option('flags', '').split(' ').filter(Boolean);
const root = args[0];
if (!root || !(width > 0 && height > 0 && seconds > 0)) {
  console.error('usage: node scene_cost.mjs SCENE_ROOT [--chromium PATH] [--size WxH] [--seconds N] [--renderer 2d|webgl2] [--flags "..."]');
  process.exit(2);
}

const TICKS_PER_SECOND = 100; // USER_HZ, the unit of the times in /proc/PID/stat
const SETTLE_MS = 4000; // long enough for the collection of garbage left by the previous rate

// Clock ticks used so far by each kind of process (browser, gpu-process, renderer, ...) in the
// tree under rootPid, counting those still alive.
function ticksByKind(rootPid) {
  const processes = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const kind = readFileSync(`/proc/${name}/cmdline`, 'utf8').match(/--type=([a-z-]+)/)?.[1] ?? 'browser';
      processes.set(Number(name), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), kind });
    } catch {
      // ended meanwhile
    }
  }
  const inTree = (pid) => {
    for (let p = pid, hops = 0; p > 0 && hops < 64; p = processes.get(p)?.parent ?? 0, hops++) {
      if (p === rootPid) return true;
    }
    return false;
  };
  const kinds = {};
  for (const [pid, { ticks, kind }] of processes) if (inTree(pid)) kinds[kind] = (kinds[kind] ?? 0) + ticks;
  return kinds;
}

const sum = (kinds) => Object.values(kinds).reduce((a, b) => a + b, 0);

async function measure(page, pid, rate) {
  await page.evaluate(`window.__wallpaperSetRate(${rate})`);
  await sleep(SETTLE_MS);
  const frames0 = await page.evaluate('window.ovix.frames');
  const before = ticksByKind(pid);
  const t0 = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const after = ticksByKind(pid);
  const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
  const frames1 = await page.evaluate('window.ovix.frames');
  const share = (ticks) => ticks / TICKS_PER_SECOND / elapsed;
  const kinds = Object.fromEntries(Object.keys(after).map((k) => [k, share(after[k] - (before[k] ?? 0))]));
  return { rate, core: share(sum(after) - sum(before)), fps: (frames1 - frames0) / elapsed, kinds };
}

const percent = (share) => `${(100 * share).toFixed(1)}%`;

const server = await serve({ folder: root });
const browser = await Browser.launch({ executable: chromium, width, height, args: flags });
try {
  const page = await browser.newPage({ width, height });
  await page.addInitScript(RATE_SCRIPT);
  await page.goto(`${server.url}ovix/index.html?app=1&view=shot${renderer ? `&renderer=${renderer}` : ''}`);
  await page.waitFor('window.ovix && window.ovix.ready');
  const info = await page.evaluate(`({
    renderer: ovix.renderer, first: ovix.firstFrameMs,
    load: performance.getEntriesByType('navigation')[0].loadEventStart,
    canvas: [document.querySelector('canvas').width, document.querySelector('canvas').height] })`);
  console.log(`scene: renderer ${info.renderer}, window ${width}x${height}, drawn at ${info.canvas.join('x')}`);
  console.log(`first frame: ${Math.round(info.first)} ms after navigation start, `
    + `${Math.round(info.first - info.load)} ms after the load event (${Math.round(info.load)} ms)`);
  await sleep(1000);
  const results = [];
  for (const rate of [60, 30, 0]) results.push(await measure(page, browser.pid, rate));
  const base = results[0].core;
  console.log(`CPU of the process tree over ${seconds} s at each rate:`);
  console.log('rate  frames/s  % of one core  ratio to rate 60  by process');
  for (const r of results) {
    const kinds = Object.entries(r.kinds).filter(([, v]) => v >= 0.005).map(([k, v]) => `${k} ${percent(v)}`).join(', ');
    console.log(`${String(r.rate).padStart(4)}  ${r.fps.toFixed(1).padStart(8)}  ${percent(r.core).padStart(13)}  `
      + `${(base > 0 ? r.core / base : 0).toFixed(2).padStart(16)}  ${kinds}`);
  }
} finally {
  await browser.close();
  await server.close();
}
