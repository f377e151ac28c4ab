// Ovix: the scene's start-up and its script interface.
//
//   window.nimbrelRate(fps)  draws at that many frames per second; 0 stops drawing altogether.
//   window.nimbrelView(name) moves the camera to a named view with a short transition.
//
// Both exist from the first moment the module runs, before the settings and the texture have
// arrived, so that an early call from the application is kept instead of lost. Inside the
// application (query item app=1) the scene draws its first frame and then waits for a rate; in a
// plain browser it animates on its own at the settings' preview rate until told otherwise.
//
// The first frame comes from the canvas renderer, which is ready at once. Only then is WebGL2
// tried, because bringing up a GL context can hold the page for half a second; where it runs on
// a GPU it takes over with a short fade, and where it runs in software it is let go again.

import { FramePacer } from './pacer.js';
import { Camera } from './camera.js';
import { createCanvasRenderer } from './canvas-renderer.js';

const query = new URLSearchParams(location.search);
const inApp = query.get('app') === '1';
const wantedRenderer = query.get('renderer'); // "2d" or "webgl2" to force one, for authors

let scene = null;
const early = { rate: undefined, view: undefined };

window.nimbrelRate = (fps) => {
  if (scene) scene.setRate(fps);
  else early.rate = fps;
};
window.nimbrelView = (name) => {
  if (scene) scene.show(name);
  else early.view = name;
};

// What the scene is doing, for scene authors' tools and for tests; read-only. `ready` turns true
// once the renderer is the one the scene keeps.
const state = { renderer: null, ready: false, firstFrameMs: null, size: null };
window.ovix = Object.freeze({
  get ready() { return state.ready; },
  get renderer() { return state.renderer; },
  get view() { return scene ? scene.camera.name : null; },
  get camera() { return scene ? { ...scene.camera.now } : null; },
  get moving() { return scene ? scene.camera.moving : false; },
  get rate() { return scene ? scene.pacer.rate : 0; },
  get frames() { return scene ? scene.pacer.frames : 0; },
  get firstFrameMs() { return state.firstFrameMs; },
  get size() { return state.size ? [...state.size] : null; }, // the drawing's pixels
  get moveSize() { return scene?.renderer.moveSize ?? null; }, // what a moving camera was last painted at
  get views() { return scene ? scene.camera.names : []; },
});

const here = (path) => new URL(path, import.meta.url);

async function loadImage(url) {
  const image = new Image();
  image.src = url;
  try {
    await image.decode();
    return image;
  } catch {
    console.warn(`ovix: ${url} did not load; drawing without it`);
    return null;
  }
}

// The drawing size: the screen's own device pixels, so that every edge is as sharp as the screen
// can show it. What a frame costs is the part of the screen that changes, at any scale: a
// smaller drawing, stretched, costs as much to show and only looks softer.
function drawingSize() {
  const scale = window.devicePixelRatio || 1;
  return [Math.max(1, Math.round(window.innerWidth * scale)), Math.max(1, Math.round(window.innerHeight * scale))];
}

async function start() {
  const [settings, image] = await Promise.all([
    fetch(here('../scene.json')).then((response) => {
      if (!response.ok) throw new Error(`scene.json: HTTP ${response.status}`);
      return response.json();
    }),
    loadImage(here('../img/sand.png')),
  ]);

  let renderer = createCanvasRenderer(settings, image);
  if (!renderer) throw new Error('no 2D canvas');
  state.renderer = renderer.name;
  document.body.prepend(renderer.element);

  const camera = new Camera(settings.views, query.get('view') || 'shot', settings.transitionSeconds);
  let time = 0;
  let preview = null;

  // A moving camera draws every frame; at rest the renderer says when its picture changes next
  // (the WebGL renderer draws every frame regardless).
  const pacer = new FramePacer((dt) => {
    time += dt;
    camera.update(dt);
    const rest = renderer.draw(camera.now, time, pacer.rate, camera.moving);
    if (state.firstFrameMs === null) state.firstFrameMs = performance.now();
    preview?.frameDrawn(performance.now());
    return camera.moving ? 0 : rest;
  });

  let size = drawingSize();
  state.size = size;
  renderer.resize(...size);
  const fit = () => {
    const next = drawingSize();
    if (next[0] === size[0] && next[1] === size[1]) return;
    size = next;
    state.size = size;
    renderer.resize(...size);
    if (pacer.running) pacer.wake();
    else pacer.drawNow();
  };
  window.addEventListener('resize', fit);

  scene = {
    camera,
    pacer,
    get renderer() { return renderer; },
    setRate(fps) {
      pacer.setRate(fps);
      preview?.rateChanged(pacer.rate);
    },
    show(name) {
      // While stopped the new view is shown at once, in one frame, as nothing else will draw.
      if (!camera.go(String(name), pacer.running)) return;
      if (pacer.running) pacer.wake();
      else pacer.drawNow();
    },
  };

  pacer.drawNow();

  if (!inApp) {
    // Loaded only here, so that the application never fetches it.
    import('./preview.js').then((module) => {
      preview = module.showPreview(document.getElementById('preview'), {
        views: camera.names, rates: [60, 30, 0], pacer,
      });
      preview.rateChanged(pacer.rate);
    });
  }
  if (early.view !== undefined) scene.show(early.view);
  if (early.rate !== undefined) scene.setRate(early.rate);
  else if (!inApp) scene.setRate(settings.previewRate);

  if (wantedRenderer === '2d') {
    state.ready = true;
    return;
  }
  // After the first frame has been put on screen: one animation frame, then a task after it.
  requestAnimationFrame(() => setTimeout(async () => {
    try {
      const { createGlRenderer } = await import('./gl-renderer.js');
      const gl = createGlRenderer(settings, image, { acceptSoftware: wantedRenderer === 'webgl2', size });
      if (!gl) return;
      const old = renderer;
      gl.resize(...size);
      gl.draw(camera.now, time);
      gl.element.classList.add('arriving');
      gl.element.addEventListener('animationend', () => old.element.remove(), { once: true });
      old.element.after(gl.element);
      renderer = gl;
      state.renderer = gl.name;
    } catch (error) {
      console.error('ovix: WebGL2 renderer:', error);
    } finally {
      state.ready = true;
    }
  }));
}

start().catch((error) => console.error('ovix:', error));
