// @vitest-environment node
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { buildEmbedManifest, hashSource, inlineScripts } from './embed-manifest';

let dist = '';

function makeDist(files: Record<string, string>): string {
  dist = mkdtempSync(join(tmpdir(), 'fenk-dist-'));
  for (const [name, content] of Object.entries(files)) {
    mkdirSync(join(dist, name, '..'), { recursive: true });
    writeFileSync(join(dist, name), content);
  }
  return dist;
}

afterEach(() => {
  if (dist) rmSync(dist, { recursive: true, force: true });
  dist = '';
});

const START_PAGE = `<!doctype html><html><head><script src="/theme-init.js"></script>
<script type="module" crossorigin src="/assets/index-abc.js"></script></head><body></body></html>`;

describe('buildEmbedManifest', () => {
  it('tables every file under its site path with its type, and hashes every script for the policy', () => {
    const manifest = buildEmbedManifest(
      makeDist({
        'index.html': START_PAGE,
        'theme-init.js': 'void 0;',
        'assets/index-abc.js': 'console.log(1);',
        'assets/index-abc.css': 'body{}',
        'assets/hover_click-x1.mp3': 'ID3',
      }),
    );
    expect(manifest.assets.map((a) => [a.path, a.file, a.contentType])).toEqual([
      ['/assets/hover_click-x1.mp3', 'assets/hover_click-x1.mp3', 'audio/mpeg'],
      ['/assets/index-abc.css', 'assets/index-abc.css', 'text/css; charset=utf-8'],
      ['/assets/index-abc.js', 'assets/index-abc.js', 'text/javascript; charset=utf-8'],
      ['/index.html', 'index.html', 'text/html; charset=utf-8'],
      ['/theme-init.js', 'theme-init.js', 'text/javascript; charset=utf-8'],
    ]);
    const scriptHash = `'sha256-${createHash('sha256').update('console.log(1);').digest('base64')}'`;
    expect(manifest.scriptHashes).toEqual([scriptHash, hashSource('void 0;')]);
    expect(manifest.startPageInlineScriptHashes).toEqual([]);
    expect(manifest.contentSecurityPolicy.header).toBe(
      `default-src 'self'; script-src 'self' ${scriptHash} ${hashSource('void 0;')}; ` +
        "style-src 'self' 'unsafe-inline'; font-src 'self'; img-src 'self' data:; " +
        "media-src 'self'; connect-src 'self'",
    );
  });

  it('refuses a bundle file it cannot give a content type', () => {
    expect(() =>
      buildEmbedManifest(makeDist({ 'index.html': START_PAGE, 'assets/notes.txt': 'x' })),
    ).toThrow('No content type for the bundle file assets/notes.txt');
  });
});

describe('inlineScripts', () => {
  it('finds scripts without src, whatever their attributes', () => {
    const html = `<script src="/a.js"></script><script>one()</script>
      <script type="module">two()</script><SCRIPT SRC='/b.js'></SCRIPT>`;
    expect(inlineScripts(html)).toEqual(['one()', 'two()']);
  });
});
