// The plain 2D canvas renderer, used where WebGL2 is missing or runs on a software renderer.
//
// Without a GPU the cost of a frame is mostly the page's painting and compositing, and that grows
// with the area of the screen that changed. Only the clouds move while the camera rests, so the
// scene is three canvases stacked edge to edge: the band of sky where clouds drift, which is the
// only one drawn on every frame, and the still parts above and below it, drawn again only when
// the camera moves or the size changes. They do not overlap (but for one row at each edge, to hide
// the seams), because an engine that paints without compositing would otherwise paint the still
// parts under the band again on every frame. The band copies the sky from a cached canvas, lays
// the clouds over it from a strip drawn once at the band's scale (so that a frame only shifts
// it, never scales it), and the dunes over both where a crest reaches into the band, so it
// matches its neighbours row for row. Everything is drawn at the screen's device pixels. While
// the camera rests, only the band's rows of the cached sky and dunes are kept: a whole screen
// of each would hold some 8 MB apiece for rows that are never drawn again.
//
// The clouds drift about a fiftieth of the screen's height a second, a third of a pixel a frame
// at rate 60 on a 1080-row screen. A frame that shifted them by a fraction of a pixel would
// resample the whole band and show nothing the eye can tell apart, at the full cost of a band:
// what the page paints is what the engine copies to the screen. So the clouds advance on every
// third frame of the rate, by whole device pixels (a plain copy, no resampling), and a frame in
// which neither they nor the camera moved draws nothing at all. At rate 60 that is 20 steps a
// second of a pixel; at rate 30, ten steps of two, so that the work follows the rate. While the
// camera rests, the pacer is told when the next step is due and sleeps until then.
//
// The shapes and colours follow the WebGL shader's formulas; the clouds are a flat band here
// instead of a cloud deck in perspective.

import { duneHeight, haze, mix, sunlight, sunPosition } from './dunes.js';

const css = (c, alpha = 1) =>
  `rgba(${Math.round(c[0] * 255)},${Math.round(c[1] * 255)},${Math.round(c[2] * 255)},${alpha})`;

function canvasOf(width, height, className) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  if (className) canvas.className = className;
  return canvas;
}

function texels(image) {
  const size = image.naturalWidth;
  const source = canvasOf(size, size).getContext('2d', { willReadFrequently: true });
  source.drawImage(image, 0, 0);
  return { size, data: source.getImageData(0, 0, size, size).data };
}

// Frames of the rate per step of the clouds.
const FRAMES_PER_CLOUD_STEP = 3;

// While the camera moves, the share of a frame's time the page's own painting may take (the
// engine needs the rest to show it), and the lowest scale the sky and dunes are painted at then:
// below it a move looks blurred even in motion, and the engine's own work per frame, which does
// not shrink with the scale, is most of the time anyway.
const MOVE_BUDGET = 0.4;
const MIN_MOVE_SCALE = 0.375;

// The clouds: the texture's green noise turned into soft streaks, stretched twice along the wind
// and exactly one tile wide, so that copies side by side join up.
function cloudSprite({ size, data: noise }, palette) {
  const width = size * 2;
  const height = size / 4;
  const sprite = canvasOf(width, height);
  const ctx = sprite.getContext('2d');
  const out = ctx.createImageData(width, height);
  for (let y = 0; y < height; y++) {
    // Lit from below by the low sun, and fading out at both edges of the band.
    const e = 1 - y / height;
    const fade = Math.min(1, (1 - e) / 0.12) * Math.min(1, e / 0.45);
    const colour = mix(palette.cloudLit, palette.cloudShade, Math.min(1, e * 1.2));
    for (let x = 0; x < width; x++) {
      const n = noise[(((y * 2) % size) * size + (x >> 1)) * 4 + 1] / 255;
      const t = Math.min(1, Math.max(0, (n - 0.5) / 0.24));
      const i = (y * width + x) * 4;
      out.data[i] = colour[0] * 255;
      out.data[i + 1] = colour[1] * 255;
      out.data[i + 2] = colour[2] * 255;
      out.data[i + 3] = t * t * (3 - 2 * t) * fade * 0.85 * 255;
    }
  }
  ctx.putImageData(out, 0, 0);
  return sprite;
}

// A colour ramp as a pattern: `stops` are [position, [r, g, b], alpha] in increasing position,
// from `from` to `to` in pixels of the pattern's x axis, blended linearly between stops and held
// at the ends, as a linear gradient would be. The pattern is one pixel tall and repeats down, so
// that each pixel is a lookup rather than a search among many stops. `scratch` is reused: a
// pattern keeps its own copy.
function rampPattern(g, scratch, stops, from, to) {
  const width = Math.max(1, Math.ceil(to - from));
  scratch.width = width;
  scratch.height = 1;
  const ctx = scratch.getContext('2d');
  const out = ctx.createImageData(width, 1);
  let i = 0;
  for (let x = 0; x < width; x++) {
    const at = from + x + 0.5;
    while (i < stops.length - 2 && stops[i + 1][0] <= at) i++;
    const [a, ca, alphaA] = stops[i];
    const [b, cb, alphaB] = stops[Math.min(i + 1, stops.length - 1)];
    const t = b > a ? Math.min(1, Math.max(0, (at - a) / (b - a))) : at < a ? 0 : 1;
    const o = x * 4;
    for (let c = 0; c < 3; c++) out.data[o + c] = Math.round((ca[c] + (cb[c] - ca[c]) * t) * 255);
    out.data[o + 3] = Math.round((alphaA + (alphaB - alphaA) * t) * 255);
  }
  ctx.putImageData(out, 0, 0);
  return g.createPattern(scratch, 'repeat-y');
}

// The wind ripples: the texture's red channel as a faint darkening, to lay over the near dunes.
function rippleTile({ size, data }) {
  const tile = canvasOf(size, size);
  const ctx = tile.getContext('2d');
  const out = ctx.createImageData(size, size);
  for (let i = 0; i < size * size; i++) out.data[i * 4 + 3] = 255 - data[i * 4];
  ctx.putImageData(out, 0, 0);
  return tile;
}

export function createCanvasRenderer(settings, image) {
  const element = document.createElement('div');
  element.className = 'stage';
  const upper = canvasOf(1, 1, 'layer');
  const lower = canvasOf(1, 1, 'layer');
  const band = canvasOf(1, 1, 'layer');
  element.append(upper, lower, band);
  const bandCtx = band.getContext('2d', { alpha: false });
  if (!bandCtx) return null;

  const palette = settings.palette;
  const texture = image && texels(image);
  const clouds = texture && cloudSprite(texture, palette);
  const ripples = texture && bandCtx.createPattern(rippleTile(texture), 'repeat');
  const sky = canvasOf(1, 1);
  const land = canvasOf(1, 1);
  // While the camera rests only the band is drawn again, so only the band's rows of the sky and
  // the dunes are kept, and the whole-screen caches are let go.
  const bandSky = canvasOf(1, 1);
  const bandLand = canvasOf(1, 1);
  let cropped = false; // the band's rows are in bandSky and bandLand, and sky and land are let go
  const scratch = canvasOf(1, 1);
  let width = 1;
  let height = 1;
  let bandTop = 0;
  let landTop = 0; // the highest row a crest reaches
  let strip = null; // the clouds, scaled once and repeated over the band's width and one tile more
  let painted = null; // the camera and scale the caches were painted for
  let cloudsAt = -1; // the clouds' offset in the band as last drawn, in whole device pixels
  let scale = 1; // of the caches sky and land to the device pixels
  let moveScale = 1; // the scale for a moving camera, from how long its frames took
  let told = null; // the moving size last said on the console, [width, height]
  let moved = 0; // the scale the last frame was painted at for a moving camera, or 0

  // Sizes the caches of the sky and the dunes at `s` of the device pixels; they are painted in
  // device pixels all the same.
  function scaleCaches(s) {
    scale = s;
    cropped = false;
    for (const canvas of [sky, land]) {
      canvas.width = Math.max(1, Math.round(width * s));
      canvas.height = Math.max(1, Math.round(height * s));
      canvas.getContext('2d').setTransform(canvas.width / width, 0, 0, canvas.height / height, 0, 0);
    }
  }

  // Copies rows [from, from + rows) of a cache at device size to `g` at row `to`.
  function copyRows(g, cache, from, rows, to) {
    const sy = cache.height / height;
    g.drawImage(cache, 0, from * sy, cache.width, rows * sy, 0, to, width, rows);
  }

  // Keeps the band's rows of the sky and the dunes, at the device pixels, and lets the
  // whole-screen caches go.
  function cropCaches() {
    const rows = band.height;
    for (const [whole, part] of [[sky, bandSky], [land, bandLand]]) {
      part.width = width;
      part.height = rows;
      const g = part.getContext('2d');
      g.clearRect(0, 0, width, rows);
      copyRows(g, whole, bandTop, rows, 0);
      whole.width = 1;
      whole.height = 1;
    }
    cropped = true;
  }

  // Copies rows [from, from + rows) of the sky (or of the dunes) to the band at row `to`.
  function copyBandRows(whole, part, from, rows, to) {
    if (cropped) bandCtx.drawImage(part, 0, from - bandTop, width, rows, 0, to, width, rows);
    else copyRows(bandCtx, whole, from, rows, to);
  }

  // A moving camera repaints the sky and the dunes on every frame, which takes far longer than a
  // frame at rest: a software renderer cannot do it at the device pixels and hold the rate. So
  // each moving frame is painted at the scale at which the one before it would have taken
  // MOVE_BUDGET of a frame, and the frame the camera comes to rest in is painted sharp again.
  function measureMove(spent, rate) {
    const budget = (MOVE_BUDGET * 1000) / rate;
    const ideal = Math.min(1, Math.max(MIN_MOVE_SCALE, scale * Math.sqrt(budget / Math.max(spent, 0.1))));
    moveScale = Math.round(ideal * 16) / 16;
  }

  // Says on the console what a move was painted at, when that changes.
  function tellMoveSize(s, rate) {
    const size = [Math.round(width * s), Math.round(height * s)];
    if (told && size[0] === told[0] && size[1] === told[1]) return;
    told = size;
    console.info(`ovix: the camera's moves are painted at ${size.join('x')} of ${width}x${height} to keep ${rate} frames a second`);
  }

  function paintSky(camera) {
    const g = sky.getContext('2d');
    const screenY = (y) => (0.5 - y) * height;
    const horizonY = screenY(camera.horizon);
    const gradient = g.createLinearGradient(0, horizonY, 0, horizonY - 0.8 * height);
    gradient.addColorStop(0, css(palette.horizon));
    gradient.addColorStop(0.18 / 0.8, css(palette.middle));
    gradient.addColorStop(0.6 / 0.8, css(palette.zenith));
    gradient.addColorStop(1, css(palette.zenith));
    g.fillStyle = gradient;
    g.fillRect(0, 0, width, height);
    const sun = sunPosition(settings, camera, width / height);
    const sx = width / 2 + sun.x * height;
    const sy = screenY(sun.y);
    const glow = g.createRadialGradient(sx, sy, 0, sx, sy, 0.5 * height);
    glow.addColorStop(0, css(palette.sun, 0.5));
    glow.addColorStop(0.25, css(palette.sun, 0.12));
    glow.addColorStop(1, css(palette.sun, 0));
    g.fillStyle = glow;
    g.fillRect(0, 0, width, height);
    const band = g.createLinearGradient(0, horizonY - 0.12 * height, 0, horizonY + 0.12 * height);
    band.addColorStop(0, css(palette.sun, 0));
    band.addColorStop(0.5, css(palette.sun, 0.3));
    band.addColorStop(1, css(palette.sun, 0));
    g.fillStyle = band;
    g.fillRect(0, 0, width, height);
    g.fillStyle = css(palette.sun);
    g.beginPath();
    g.arc(sx, sy, settings.sun.radius * height, 0, 2 * Math.PI);
    g.fill();
  }

  function paintLand(camera) {
    const g = land.getContext('2d');
    g.clearRect(0, 0, width, height);
    landTop = height;
    const w = width;
    const h = height;
    const step = Math.max(2, Math.round(w / 320));
    const skew = settings.faceSkew;
    const hazeColour = mix(palette.horizon, palette.middle, 0.35);
    // Far to near, each layer painted over the ones behind it.
    for (const layer of [...settings.layers].reverse()) {
      const k = camera.focal / layer.depth;
      const fog = haze(layer.depth);
      const points = [];
      for (let x = 0; x <= w + step; x += step) {
        const X = camera.x + (x - w / 2) / h / k;
        const { height: rise, slope } = duneHeight(X, layer);
        points.push({ x, y: (0.5 - (camera.horizon + (rise - camera.height) * k)) * h, light: sunlight(slope) });
      }
      // The line between lit and shaded faces runs down from each crest at a slant, as in the
      // shader: a colour for each u = x - skew * y keeps its colours on lines of that slant. With
      // a stop at every point, a gradient would cost a search among hundreds of stops per pixel,
      // so the colours are laid out once along u and sheared into place.
      const faceStops = [];
      const rimStops = [];
      let u = -Infinity; // along the outline, never backwards
      let top = h;
      g.beginPath();
      g.moveTo(0, h);
      for (const p of points) {
        g.lineTo(p.x, p.y);
        top = Math.min(top, p.y);
        landTop = Math.min(landTop, Math.floor(p.y - h / 500));
        u = Math.max(u, p.x - skew * p.y);
        faceStops.push([u, mix(mix(palette.sandShade, palette.sandLit, p.light), hazeColour, fog), 1]);
        rimStops.push([Math.min(w, p.x), mix(palette.sun, hazeColour, fog), 0.4 * p.light]);
      }
      g.lineTo(w, h);
      g.closePath();
      // u over the whole canvas, so that the bottom corners find their colours too.
      const uFrom = Math.floor(Math.min(0, -skew * h, w - skew * h, w));
      const uTo = Math.ceil(Math.max(0, -skew * h, w - skew * h, w));
      const faces = rampPattern(g, scratch, faceStops, uFrom, uTo);
      faces.setTransform(new DOMMatrix([1, 0, skew, 1, uFrom, 0]));
      const rim = rampPattern(g, scratch, rimStops, 0, w);
      g.fillStyle = faces;
      g.fill();
      // Deeper down a face lies further below its crest and darker, as in the shader.
      const shade = g.createLinearGradient(0, top, 0, top + 0.4 * k * h);
      shade.addColorStop(0, 'rgba(0,0,0,0)');
      shade.addColorStop(1, css(mix([0, 0, 0], hazeColour, fog), 0.28));
      g.fillStyle = shade;
      g.fill();
      if (ripples && layer.depth < 2.5) {
        // Sized as the shader's ripples on a layer of this depth: a tile per 0.9 of world width.
        const tile = (0.9 * k * h) / 256;
        ripples.setTransform(new DOMMatrix([tile, 0, 0, tile * 0.35, 0, top]));
        g.globalAlpha = 0.16 * Math.min(1, Math.max(0, 1.5 - layer.depth * 0.4));
        g.fillStyle = ripples;
        g.fill();
        g.globalAlpha = 1;
      }
      g.strokeStyle = rim;
      g.lineWidth = Math.max(1, h / 500);
      g.stroke();
    }
  }

  // Shows rows [from, to) of the scene in a canvas, at their place on the screen.
  function placeRows(canvas, from, to) {
    const rows = Math.max(0, Math.min(height, to) - Math.max(0, from));
    canvas.style.display = rows ? '' : 'none';
    if (!rows) return;
    // Only when the size changes: setting it clears and allocates the canvas again.
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== rows) canvas.height = rows;
    canvas.style.top = `${(100 * Math.max(0, from)) / height}%`;
    canvas.style.height = `${(100 * rows) / height}%`;
  }

  // Cuts the screen into the band over the clouds' part of the sky and the still parts around it,
  // on whole rows, and paints the still parts.
  function placeParts(camera) {
    bandTop = Math.max(0, Math.floor((0.5 - camera.horizon - settings.clouds.top) * height));
    const bandBottom = Math.max(bandTop + 1, Math.min(height, Math.ceil((0.5 - camera.horizon - settings.clouds.bottom) * height)));
    placeRows(band, bandTop, bandBottom);
    placeRows(upper, 0, bandTop + 1);
    placeRows(lower, bandBottom - 1, height);
    for (const [canvas, from] of [[upper, 0], [lower, bandBottom - 1]]) {
      if (canvas.style.display === 'none') continue;
      const g = canvas.getContext('2d', { alpha: false });
      copyRows(g, sky, from, canvas.height, 0);
      copyRows(g, land, from, canvas.height, 0);
    }
    strip = clouds && cloudStrip(camera);
  }

  // The clouds at the band's scale, side by side over the band's width and one tile more, so
  // that each frame draws them with one shifted copy.
  function cloudStrip(camera) {
    const top = (0.5 - camera.horizon - settings.clouds.top) * height - bandTop;
    const tileHeight = (settings.clouds.top - settings.clouds.bottom) * height;
    const tileWidth = tileHeight * (clouds.width / clouds.height);
    const rows = Math.min(band.height, Math.ceil(top + tileHeight)) - Math.max(0, Math.floor(top));
    if (rows <= 0 || tileWidth < 1) return null;
    const canvas = canvasOf(Math.ceil(width + tileWidth) + 1, rows);
    const g = canvas.getContext('2d');
    const y = top - Math.max(0, Math.floor(top));
    for (let x = 0; x < canvas.width; x += tileWidth) g.drawImage(clouds, x, y, tileWidth, tileHeight);
    return { canvas, tileWidth, y: Math.max(0, Math.floor(top)) };
  }

  // When the clouds step at a rate of `rate` frames a second: on every FRAMES_PER_CLOUD_STEP-th
  // frame of it, or continuously when stopped. A step counts from half a frame before it is due,
  // so that the frame of the schedule nearest to it draws it. Answers the time the
  // clouds are drawn for at `time`, and the seconds from `time` to the next step.
  function cloudStep(time, rate) {
    if (!(rate > 0)) return { at: time, next: Infinity };
    const step = FRAMES_PER_CLOUD_STEP / rate;
    const lead = 0.5 / rate;
    const index = Math.floor((time + lead) / step);
    return { at: index * step, next: (index + 1) * step - lead - time };
  }

  // Where the clouds are at time `at`, as a whole number of device pixels into their tile.
  function cloudOffset(at) {
    const tile = strip.tileWidth;
    return Math.floor((((at * settings.wind * tile) % tile) + tile) % tile);
  }

  // Draws the band when the clouds have moved since it was last drawn, or when `fresh`. Answers
  // the seconds until they move next.
  function drawClouds(time, rate, fresh) {
    const { at, next } = strip ? cloudStep(time, rate) : { at: 0, next: Infinity };
    const offset = strip ? cloudOffset(at) : 0;
    if (!fresh && offset === cloudsAt) return next;
    cloudsAt = offset;
    const rows = band.height;
    copyBandRows(sky, bandSky, bandTop, rows, 0);
    if (strip) bandCtx.drawImage(strip.canvas, -offset, strip.y);
    // The dunes only where a crest reaches up into the band.
    if (landTop < bandTop + rows) {
      const from = Math.max(0, landTop - bandTop);
      copyBandRows(land, bandLand, bandTop + from, rows - from, from);
    }
    return next;
  }

  return {
    name: '2d',
    element,
    resize(w, h) {
      width = w;
      height = h;
      scaleCaches(1);
      moveScale = 1;
      painted = null;
    },
    // The size a moving camera was last painted at, or null before the first move.
    get moveSize() {
      return told && [...told];
    },
    // Draws the scene for `camera` at `time`, running at `rate` frames a second (0: stopped);
    // `moving` when the camera moves from frame to frame. Answers the seconds until the picture
    // changes while the camera stays where it is.
    draw(camera, time, rate = 0, moving = false) {
      const running = moving && rate > 0; // a stopped scene jumps to a view in one frame
      const wanted = running ? moveScale : 1;
      const key = `${camera.x}:${camera.height}:${camera.horizon}:${camera.focal}:${wanted}`;
      const fresh = painted !== key;
      if (fresh) {
        const started = performance.now();
        if (wanted !== scale || cropped) scaleCaches(wanted);
        paintSky(camera);
        paintLand(camera);
        placeParts(camera);
        painted = key;
        if (running) measureMove(performance.now() - started, rate);
      }
      if (moved && !running) tellMoveSize(moved, rate);
      moved = running ? wanted : 0;
      const next = drawClouds(time, rate, fresh);
      // At rest and sharp, the next frames need the band's rows alone.
      if (fresh && !running && scale === 1) cropCaches();
      return next;
    },
  };
}
