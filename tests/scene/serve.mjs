// A loopback HTTP server that answers like the application's private scheme: the path below
// "/" is the relative path, the content type comes from its extension by the pack store's table
// (anything unlisted is application/octet-stream, which a browser refuses as a module script or a
// style sheet), and every path that was not found is recorded.
//
// It serves either a scene folder as it is, or a pack folder, whose files it decodes with
// `nimbrel-pack cat` exactly as they lie in the bundle.

import { execFile } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join, normalize, sep } from 'node:path';

// The same rows as the content types of content/pack_store.cpp.
const TYPES = {
  woff2: 'font/woff2', html: 'text/html', js: 'text/javascript', mjs: 'text/javascript',
  css: 'text/css', json: 'application/json', png: 'image/png', jpg: 'image/jpeg',
  jpeg: 'image/jpeg', webp: 'image/webp', glb: 'model/gltf-binary', gltf: 'model/gltf+json',
  bin: 'application/octet-stream', ktx2: 'image/ktx2', hdr: 'application/octet-stream',
  wasm: 'application/wasm', mp3: 'audio/mpeg', m4a: 'audio/mp4', ogg: 'audio/ogg',
  wav: 'audio/wav', svg: 'image/svg+xml',
};

export function contentType(path) {
  const last = path.split('/').pop();
  const dot = last.lastIndexOf('.');
  return (dot >= 0 && TYPES[last.slice(dot + 1).toLowerCase()]) || 'application/octet-stream';
}

function fromFolder(root) {
  return async (relative) => {
    const file = normalize(join(root, relative));
    if (!file.startsWith(normalize(root) + sep)) return null;
    try {
      return await readFile(file);
    } catch {
      return null;
    }
  };
}

function fromPacks(tool, packs) {
  return (relative) => new Promise((resolve) => {
    execFile(tool, ['cat', packs, relative], { encoding: 'buffer', maxBuffer: 64 << 20 }, (error, stdout) => {
      resolve(error ? null : stdout);
    });
  });
}

// source: { folder } or { tool, packs }. Resolves to { url, missing, requested, close() }.
export async function serve(source) {
  const read = source.folder ? fromFolder(source.folder) : fromPacks(source.tool, source.packs);
  const missing = [];
  const requested = [];
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '');
    requested.push(path);
    const body = path && !path.split('/').some((c) => c === '' || c === '.' || c === '..') ? await read(path) : null;
    if (!body) {
      missing.push(path);
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    response.writeHead(200, {
      'Content-Type': contentType(path),
      'Content-Length': body.length,
      'Cache-Control': 'no-store',
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    missing,
    requested,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
