// What the demo scene costs to draw: CPU time of Chromium's whole process tree (browser, GPU and
// renderer processes) while the page draws at 60, 30 and 0 frames per second, with software GL,
// in a headless window of the given size. The page is served from a loopback address and driven
// as the application drives it: app=1, the application's rate script, then each rate in turn.
//
// usage: node scene_cost.mjs SCENE_ROOT [--chromium PATH] [--size 1920x1080] [--seconds 10]
//                            [--renderer webgl2|2d]
// SCENE_ROOT is the folder that holds ovix/.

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
const renderer = option('renderer', 'webgl2');
const flags = option('flags', '').split(' ').filter(Boolean);
const root = args[0];
if (!root || !(width > 0 && height > 0 && seconds > 0)) {
  console.error('usage: node scene_cost.mjs SCENE_ROOT [--chromium PATH] [--size WxH] [--seconds N] [--renderer webgl2|2d]');
  process.exit(2);
}

const TICKS_PER_SECOND = 100; // USER_HZ, the unit of the times in /proc/PID/stat

// Clock ticks used so far by a process and all of its descendants that are still alive.
function treeTicks(rootPid) {
  const processes = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const text = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
      processes.set(Number(name), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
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
  let total = 0;
  for (const [pid, { ticks }] of processes) if (inTree(pid)) total += ticks;
  if (process.env.BREAKDOWN) {
    const by = {};
    for (const [pid, { ticks }] of processes) if (inTree(pid)) {
      let type = 'browser';
      try { const m = readFileSync(`/proc/${pid}/cmdline`, 'utf8').match(/--type=([a-z-]+)/); if (m) type = m[1]; } catch {}
      by[type] = (by[type] ?? 0) + ticks;
    }
    treeTicks.last = by;
  }
  return total;
}

async function measure(page, pid, rate) {
  await page.evaluate(`window.__wallpaperSetRate(${rate})`);
  await sleep(2000); // let the pipeline settle at the new rate
  const frames0 = await page.evaluate('window.ovix.frames');
  const ticks0 = treeTicks(pid);
  const t0 = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const before = treeTicks.last;
  const ticks1 = treeTicks(pid);
  if (process.env.BREAKDOWN) console.log(rate, Object.fromEntries(Object.entries(treeTicks.last).map(([k, v]) => [k, ((v - (before?.[k] ?? 0)) / seconds).toFixed(0) + '%'])));
  const elapsed = Number(process.hrtime.bigint() - t0) / 1e9;
  const frames1 = await page.evaluate('window.ovix.frames');
  return { rate, core: (ticks1 - ticks0) / TICKS_PER_SECOND / elapsed, fps: (frames1 - frames0) / elapsed };
}

const server = await serve({ folder: root });
const browser = await Browser.launch({ executable: chromium, width, height, args: flags });
try {
  const page = await browser.newPage({ width, height });
  await page.addInitScript(RATE_SCRIPT);
  const query = `app=1&view=shot${renderer === '2d' ? '&renderer=2d' : ''}`;
  await page.goto(`${server.url}ovix/index.html?${query}`);
  await page.waitFor("window.ovix.ready");
  const info = await page.evaluate(
    '({ renderer: ovix.renderer, first: ovix.firstFrameMs, w: innerWidth, h: innerHeight, dpr: devicePixelRatio,'
    + ' canvas: [document.querySelector("canvas").width, document.querySelector("canvas").height] })');
  console.log(`scene: renderer ${info.renderer}, window ${info.w}x${info.h} at ${info.dpr}x, drawn at `
    + `${info.canvas[0]}x${info.canvas[1]}, first frame ${Math.round(info.first)} ms after navigation start`);
  await sleep(1000);
  const results = [];
  for (const rate of [60, 30, 0]) results.push(await measure(page, browser.pid, rate));
  const base = results[0].core;
  console.log('rate  frames/s  CPU (% of one core)  ratio to rate 60');
  for (const r of results) {
    console.log(`${String(r.rate).padStart(4)}  ${r.fps.toFixed(1).padStart(8)}  ${(100 * r.core).toFixed(1).padStart(19)}  `
      + `${(r.core / base).toFixed(2).padStart(16)}`);
  }
} finally {
  await browser.close();
  await server.close();
}
