// Just enough PNG reading for the tests: 8-bit grey, grey+alpha, RGB and RGBA images without
// interlacing (what Chromium's screenshots and our own drawings are), read into RGBA pixels.

import { inflateSync } from 'node:zlib';

const CHANNELS = { 0: 1, 2: 3, 4: 2, 6: 4 };

export function readPng(buffer) {
  if (buffer.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') throw new Error('not a PNG');
  let offset = 8;
  let header = null;
  const data = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString('latin1', offset + 4, offset + 8);
    const body = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4),
        depth: body[8], colourType: body[9], interlace: body[12],
      };
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      break;
    }
    offset += 12 + length;
  }
  const channels = CHANNELS[header?.colourType];
  if (!header || header.depth !== 8 || !channels || header.interlace !== 0) {
    throw new Error(`unsupported PNG ${JSON.stringify(header)}`);
  }
  const { width, height } = header;
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = rows.subarray(y * stride, (y + 1) * stride);
    const prev = y > 0 ? rows.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? out[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[i] = v & 255;
    }
  }
  const pixels = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const s = rows.subarray(i * channels, (i + 1) * channels);
    const [r, g, b, a] = channels >= 3 ? [s[0], s[1], s[2], channels === 4 ? s[3] : 255]
      : [s[0], s[0], s[0], channels === 2 ? s[1] : 255];
    pixels.set([r, g, b, a], i * 4);
  }
  return { width, height, pixels };
}

// Mean colour [r, g, b] of a region given in fractions of the image: [left, top, right, bottom].
export function meanColour(image, [left, top, right, bottom]) {
  const sum = [0, 0, 0];
  let n = 0;
  for (let y = Math.floor(top * image.height); y < Math.ceil(bottom * image.height); y++) {
    for (let x = Math.floor(left * image.width); x < Math.ceil(right * image.width); x++) {
      const i = (y * image.width + x) * 4;
      sum[0] += image.pixels[i];
      sum[1] += image.pixels[i + 1];
      sum[2] += image.pixels[i + 2];
      n++;
    }
  }
  return sum.map((s) => s / n);
}

// Mean absolute difference per channel (0 to 255) of two images of one size, within a region.
export function difference(a, b, [left, top, right, bottom] = [0, 0, 1, 1]) {
  if (a.width !== b.width || a.height !== b.height) return 255;
  let sum = 0;
  let n = 0;
  for (let y = Math.floor(top * a.height); y < Math.ceil(bottom * a.height); y++) {
    for (let x = Math.floor(left * a.width); x < Math.ceil(right * a.width); x++) {
      const i = (y * a.width + x) * 4;
      for (let c = 0; c < 3; c++) sum += Math.abs(a.pixels[i + c] - b.pixels[i + c]);
      n += 3;
    }
  }
  return sum / n;
}
