// The WebGL2 renderer, for engines with hardware GL: one full-screen triangle whose fragment
// shader draws sky and dunes.
//
// Every pixel walks the dune layers from near to far and stops at the first one that covers it
// fully, so most of the ground costs one or two layers and only the sky pays for clouds. The
// canvas is rendered below the screen's resolution (see main.js) and scaled up by the page; the
// scene is soft gradients and anti-aliased ridges, which scale up without visible loss.

import { sunPosition } from './dunes.js';

const VERTEX = `#version 300 es
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  gl_Position = vec4(p, 0.0, 1.0);
}`;

const fragment = (layers) => `#version 300 es
precision highp float;
#define LAYERS ${layers}
uniform vec2 uRes;
uniform vec4 uCam;            // pan x, eye height, horizon on screen, focal length
uniform float uTime;
uniform float uWind;
uniform float uSkew;          // slant of the line between lit and shaded faces
uniform vec2 uClouds;         // the clouds' band: bottom and top above the horizon
uniform vec4 uLayer[LAYERS];  // depth, amplitude, frequency, phase; nearest first
uniform vec3 uSun;            // screen x, screen y, radius
uniform vec3 uZenith, uMiddle, uHorizon, uSunColor, uSandLit, uSandShade, uCloudLit, uCloudShade;
uniform sampler2D uSand;      // red: wind ripples, green: cloud noise
out vec4 outColor;

// Same formulas as duneHeight(), sunlight() and haze() in dunes.js.
float dune(float X, vec4 L, out float slope) {
  float x = X * L.z + L.w;
  float w = x + 0.45 * sin(x);
  float s = sin(w);
  float m = 0.72 + 0.28 * sin(0.37 * x + 1.3 * L.w);
  slope = -L.y * m * sign(s) * cos(w) * (1.0 + 0.45 * cos(x)) * L.z;
  return L.y * m * (1.0 - abs(s));
}

vec3 sky(vec2 q, float px) {
  float e = q.y - uCam.z;
  vec3 c = e < 0.18 ? mix(uHorizon, uMiddle, clamp(e / 0.18, 0.0, 1.0))
                    : mix(uMiddle, uZenith, clamp((e - 0.18) / 0.42, 0.0, 1.0));
  // The same glows as the canvas renderer's gradients: round the sun, and along the horizon.
  float r = length(q - uSun.xy);
  c = mix(c, uSunColor, r < 0.125 ? mix(0.5, 0.12, r / 0.125) : 0.12 * max(0.0, 1.0 - (r - 0.125) / 0.375));
  c = mix(c, uSunColor, 0.3 * max(0.0, 1.0 - abs(e) / 0.12));
  c = mix(c, uSunColor, smoothstep(uSun.z + px, uSun.z - px, r));
  float band = (e - uClouds.x) / (uClouds.y - uClouds.x);
  if (band > 0.0 && band < 1.0) {
    // Streaks on a flat cloud deck, drifting with the wind, within the same band of the sky.
    float depth = 0.34 / (e + 0.035);
    vec2 uv = vec2(q.x * depth * 0.2 + uTime * uWind, depth * 0.55);
    float n = 0.65 * texture(uSand, uv).g + 0.35 * texture(uSand, uv * 2.7 + vec2(0.31, 0.17)).g;
    float cover = smoothstep(0.5, 0.74, n) * min(1.0, (1.0 - band) / 0.12) * min(1.0, band / 0.45);
    c = mix(c, mix(uCloudLit, uCloudShade, min(1.0, band * 1.2)), cover * 0.85);
  }
  return c;
}

vec3 sand(vec4 L, float X, float below, float k) {
  float drop = below / k;  // world height under the crest line
  // Light and shade part along lines that slant down from each crest.
  float slope;
  dune(X - uSkew * drop, L, slope);
  float sine = slope * inversesqrt(1.0 + slope * slope);
  float light = smoothstep(0.0, 1.0, clamp((sine + 0.2) / 0.8, 0.0, 1.0));
  vec3 c = mix(uSandShade, uSandLit, light);
  c *= 1.0 - 0.28 * smoothstep(0.0, 0.4, drop);
  c += uSunColor * 0.3 * light * exp(-drop * 70.0);
  float ripple = texture(uSand, vec2(X * 1.1 + drop * 0.4, drop * 3.2)).r;
  c *= 1.0 + (ripple - 0.5) * 0.16 * clamp(1.5 - L.x * 0.4, 0.0, 1.0);
  float hazed = 0.85 * (1.0 - exp(-L.x * 0.13));
  return mix(c, mix(uHorizon, uMiddle, 0.35), hazed);
}

void main() {
  vec2 q = (gl_FragCoord.xy - 0.5 * uRes) / uRes.y;
  float px = 1.0 / uRes.y;
  vec3 c = vec3(0.0);
  float covered = 0.0;
  for (int i = 0; i < LAYERS; i++) {
    vec4 L = uLayer[i];
    float k = uCam.w / L.x;
    float X = uCam.x + q.x / k;
    float slope;
    float ridge = uCam.z + (dune(X, L, slope) - uCam.y) * k;
    float cover = clamp((ridge - q.y) / px + 0.5, 0.0, 1.0);
    if (cover > 0.0) {
      c += (1.0 - covered) * cover * sand(L, X, ridge - q.y, k);
      covered += (1.0 - covered) * cover;
      if (covered > 0.996) break;
    }
  }
  if (covered < 0.996) c += (1.0 - covered) * sky(q, px);
  // Half a step of ordered noise hides the banding of slow 8-bit gradients once scaled up.
  c += (fract(sin(dot(gl_FragCoord.xy, vec2(12.9898, 78.233))) * 43758.5453) - 0.5) / 255.0;
  outColor = vec4(c, 1.0);
}`;

function compile(gl, type, source) {
  const shader = gl.createShader(type);
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  return shader;
}

// Software GL draws this scene at a cost of several cores; the canvas renderer does it for a
// fraction of one, so a software implementation counts as no WebGL at all. Engines that name
// their renderer give it away by name; others (WebKit answers "Apple GPU" everywhere) by the time
// one frame takes to come back: a few milliseconds in software, well under one on a GPU.
const SOFTWARE = /swiftshader|llvmpipe|softpipe|lavapipe|software|basic render/i;
const HARDWARE = /nvidia|geforce|quadro|radeon|amd|intel|mali|adreno|powervr|apple m\d|videocore/i;
const SLOW_FRAME_MS = 2.5;

export function rendererName(gl) {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  return String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
}

// Answers a renderer, or null where WebGL2 is missing, runs in software (unless `acceptSoftware`)
// or cannot build the program. `size` is the drawing size to try it at.
export function createGlRenderer(settings, image, { acceptSoftware = false, size = [640, 360] } = {}) {
  const element = document.createElement('div');
  element.className = 'stage';
  const canvas = document.createElement('canvas');
  canvas.className = 'layer';
  element.append(canvas);
  const gl = canvas.getContext('webgl2', {
    alpha: false, antialias: false, depth: false, stencil: false,
    preserveDrawingBuffer: false, powerPreference: 'low-power',
  });
  if (!gl) return null;
  const release = () => gl.getExtension('WEBGL_lose_context')?.loseContext();
  if (!acceptSoftware && SOFTWARE.test(rendererName(gl))) {
    release();
    return null;
  }

  let uniforms = null;
  let lost = false;

  function build() {
    const program = gl.createProgram();
    const vs = compile(gl, gl.VERTEX_SHADER, VERTEX);
    const fs = compile(gl, gl.FRAGMENT_SHADER, fragment(settings.layers.length));
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      console.error('ovix: shader', gl.getShaderInfoLog(fs) || gl.getProgramInfoLog(program));
      return false;
    }
    gl.useProgram(program);
    uniforms = {};
    for (let i = 0; i < gl.getProgramParameter(program, gl.ACTIVE_UNIFORMS); i++) {
      const name = gl.getActiveUniform(program, i).name.replace(/\[0\]$/, '');
      uniforms[name] = gl.getUniformLocation(program, name);
    }
    // The settings do not change while the page lives: set them once.
    const p = settings.palette;
    for (const [uniform, key] of [['uZenith', 'zenith'], ['uMiddle', 'middle'], ['uHorizon', 'horizon'],
      ['uSunColor', 'sun'], ['uSandLit', 'sandLit'], ['uSandShade', 'sandShade'],
      ['uCloudLit', 'cloudLit'], ['uCloudShade', 'cloudShade']]) {
      gl.uniform3fv(uniforms[uniform], p[key]);
    }
    gl.uniform4fv(uniforms.uLayer, settings.layers.flatMap((l) => [l.depth, l.amplitude, l.frequency, l.phase]));
    gl.uniform1f(uniforms.uWind, settings.wind);
    gl.uniform1f(uniforms.uSkew, settings.faceSkew);
    gl.uniform2f(uniforms.uClouds, settings.clouds.bottom, settings.clouds.top);
    gl.uniform1i(uniforms.uSand, 0);

    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    if (image) {
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, gl.RGB, gl.UNSIGNED_BYTE, image);
      gl.generateMipmap(gl.TEXTURE_2D);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR_MIPMAP_LINEAR);
    } else {
      // Without the texture: smooth sand and a clear sky rather than no scene.
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGB, 1, 1, 0, gl.RGB, gl.UNSIGNED_BYTE, new Uint8Array([128, 0, 0]));
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    }
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.REPEAT);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.REPEAT);
    gl.bindVertexArray(gl.createVertexArray());
    return true;
  }

  if (!build()) {
    release();
    return null;
  }

  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault(); // asks for the context to be restored
    lost = true;
  });
  canvas.addEventListener('webglcontextrestored', () => {
    lost = !build();
  });

  const renderer = {
    name: 'webgl2',
    element,
    resize(width, height) {
      canvas.width = width;
      canvas.height = height;
    },
    draw(camera, time) {
      if (lost) return;
      const w = canvas.width;
      const h = canvas.height;
      gl.viewport(0, 0, w, h);
      gl.uniform2f(uniforms.uRes, w, h);
      gl.uniform4f(uniforms.uCam, camera.x, camera.height, camera.horizon, camera.focal);
      // The drift wraps round the texture, so the time can wrap too and stays precise.
      gl.uniform1f(uniforms.uTime, time % (1 / settings.wind));
      const sun = sunPosition(settings, camera, w / h);
      gl.uniform3f(uniforms.uSun, sun.x, sun.y, settings.sun.radius);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    },
    release,
  };

  if (!acceptSoftware && !HARDWARE.test(rendererName(gl))) {
    // The first frame pays for compiling the shader; the median of the next three is the cost.
    const pixel = new Uint8Array(4);
    const frame = () => {
      const start = performance.now();
      renderer.draw(settings.views.shot, 0);
      gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      return performance.now() - start;
    };
    renderer.resize(...size);
    frame();
    const times = [frame(), frame(), frame()].sort((a, b) => a - b);
    if (times[1] > SLOW_FRAME_MS) {
      release();
      return null;
    }
  }
  return renderer;
}
