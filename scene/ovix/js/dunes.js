// The landscape's shape, shared by both renderers (the WebGL shader carries the same formulas).
//
// The desert is a stack of dune ridges at growing depths, each a flat profile seen from the camera.
// A ridge of depth Z appears scaled by focal / Z, so near ridges pass faster when the camera pans.
// Each profile has sharp crests and rounded troughs, steeper on its lee side, and crests of varied
// height; a face that rises towards +x looks towards the low sun on the left and is lit.

// Height of a layer's ridge at world position X, and its slope there.
export function duneHeight(X, layer) {
  const x = X * layer.frequency + layer.phase;
  const w = x + 0.45 * Math.sin(x);
  const s = Math.sin(w);
  const m = 0.72 + 0.28 * Math.sin(0.37 * x + 1.3 * layer.phase);
  const height = layer.amplitude * m * (1 - Math.abs(s));
  const slope = -layer.amplitude * m * Math.sign(s) * Math.cos(w) * (1 + 0.45 * Math.cos(x)) * layer.frequency;
  return { height, slope };
}

// How much a face of the given slope faces the sun, 0 (away) to 1 (towards).
export function sunlight(slope) {
  const sine = slope / Math.sqrt(1 + slope * slope);
  const t = Math.min(1, Math.max(0, (sine + 0.2) / 0.8));
  return t * t * (3 - 2 * t);
}

// How much of a layer at this depth the evening haze hides.
export function haze(depth) {
  return 0.85 * (1 - Math.exp(-depth * 0.13));
}

// Screen geometry shared by the renderers: coordinates are in units of the screen's height,
// centred, y up; so every aspect ratio shows the same vertical field and more or less to the sides.
export function sunPosition(settings, camera, aspect) {
  return { x: settings.sun.x * 0.5 * aspect, y: camera.horizon + settings.sun.elevation };
}

export function mix(a, b, t) {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
}
