// Writes embed/fenk-embed.json after a build: the table of the files in dist that the executable
// embeds, the content security policy to send with them and the pages' permission grant. The native
// build reads only this file and the files it names.
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { dirname, extname, join, relative, resolve, sep } from 'node:path';
import type { Plugin } from 'vite';
import { COMMAND_NAMES, NATIVE_EVENT_NAMES, WINDOW_EVENT_NAMES } from '../src/host/bridge-names.ts';
import { CONTENT_SECURITY_POLICY, PERMISSION_GRANT, policyText } from './page-policy.ts';

export const EMBED_MANIFEST_VERSION = 1;

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.mp3': 'audio/mpeg',
  '.json': 'application/json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
};

export interface EmbeddedAsset {
  /** The path from the site root under which the file is served. */
  path: string;
  /** The file, relative to the dist folder. */
  file: string;
  contentType: string;
  size: number;
  sha256: string;
}

function filesBelow(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const full = join(folder, name);
    return statSync(full).isDirectory() ? filesBelow(full) : [full];
  });
}

/** The policy's hash-source form of some bytes: 'sha256-{Base64 digest}'. */
export function hashSource(bytes: Buffer | string): string {
  return `'sha256-${createHash('sha256').update(bytes).digest('base64')}'`;
}

/** The bodies of the start page's inline scripts (scripts without src). */
export function inlineScripts(html: string): string[] {
  const scripts = html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi);
  return [...scripts]
    .filter(([, attributes]) => !/\bsrc\s*=/i.test(attributes ?? ''))
    .map(([, , body]) => body ?? '');
}

export function buildEmbedManifest(distFolder: string) {
  const assets: EmbeddedAsset[] = filesBelow(distFolder)
    .map((full) => {
      const file = relative(distFolder, full).split(sep).join('/');
      const bytes = readFileSync(full);
      const contentType = CONTENT_TYPES[extname(file).toLowerCase()];
      if (!contentType) throw new Error(`No content type for the bundle file ${file}`);
      return {
        path: `/${file}`,
        file,
        contentType,
        size: bytes.length,
        sha256: createHash('sha256').update(bytes).digest('hex'),
      };
    })
    .sort((a, b) => a.path.localeCompare(b.path));

  const scriptHashes = assets
    .filter((asset) => asset.file.endsWith('.js'))
    .map((asset) => hashSource(readFileSync(join(distFolder, asset.file))));
  const startPage = readFileSync(join(distFolder, 'index.html'), 'utf8');
  const inlineScriptHashes = inlineScripts(startPage).map((body) => hashSource(body));

  return {
    version: EMBED_MANIFEST_VERSION,
    distFolder: 'dist',
    startPage: '/index.html',
    assets,
    scriptHashes,
    startPageInlineScriptHashes: inlineScriptHashes,
    contentSecurityPolicy: {
      directives: Object.fromEntries(CONTENT_SECURITY_POLICY),
      header: policyText([...scriptHashes, ...inlineScriptHashes]),
    },
    permissions: PERMISSION_GRANT,
    bridge: {
      commands: COMMAND_NAMES,
      nativeEvents: NATIVE_EVENT_NAMES,
      windowEvents: WINDOW_EVENT_NAMES,
    },
  };
}

export type EmbedManifest = ReturnType<typeof buildEmbedManifest>;

/** Writes the manifest once Vite has written every file of the bundle. */
export function embedManifestPlugin(manifestFile: string): Plugin {
  let distFolder = '';
  return {
    name: 'fenk-embed-manifest',
    apply: 'build',
    configResolved(config) {
      distFolder = resolve(config.root, config.build.outDir);
    },
    buildStart() {
      // A build that fails must not leave the manifest of an earlier bundle behind.
      rmSync(manifestFile, { force: true });
    },
    closeBundle() {
      const manifest = buildEmbedManifest(distFolder);
      mkdirSync(dirname(manifestFile), { recursive: true });
      writeFileSync(manifestFile, `${JSON.stringify(manifest, null, 2)}\n`);
    },
  };
}
