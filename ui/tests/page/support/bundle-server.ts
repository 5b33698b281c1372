// Serves the built bundle the way the desktop host does: only the files of the embed manifest, the
// start page for any path the table lacks, and the content security policy with the start page.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { fileURLToPath } from 'node:url';
import type { EmbedManifest, EmbeddedAsset } from '../../../build-support/embed-manifest';

const uiFolder = fileURLToPath(new URL('../../../', import.meta.url));

export function readEmbedManifest(): EmbedManifest {
  try {
    return JSON.parse(readFileSync(`${uiFolder}embed/fenk-embed.json`, 'utf8')) as EmbedManifest;
  } catch (error) {
    throw new Error(`No embed manifest: build the bundle first (npm run build). ${String(error)}`);
  }
}

/** The table's answer for a requested path, falling back as the host does. */
export function lookUp(table: Map<string, EmbeddedAsset>, path: string): EmbeddedAsset {
  const candidates = [path, `${path}.html`, `${path.replace(/\/$/, '')}/index.html`, '/index.html'];
  for (const candidate of candidates) {
    const asset = table.get(candidate);
    if (asset) return asset;
  }
  throw new Error('The bundle has no start page');
}

export interface BundleServer {
  origin: string;
  manifest: EmbedManifest;
  close: () => Promise<void>;
}

export async function serveBundle(): Promise<BundleServer> {
  const manifest = readEmbedManifest();
  const table = new Map(manifest.assets.map((asset) => [asset.path, asset]));
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://host').pathname);
    const asset = lookUp(table, path);
    const headers: Record<string, string> = {
      'Content-Type': asset.contentType,
      'X-Content-Type-Options': 'nosniff',
      'Cache-Control': 'no-store',
    };
    if (asset.path === manifest.startPage) {
      headers['Content-Security-Policy'] = manifest.contentSecurityPolicy.header;
    }
    response.writeHead(200, headers);
    response.end(readFileSync(`${uiFolder}${manifest.distFolder}/${asset.file}`));
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    manifest,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
