import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import { embedManifestPlugin } from './build-support/embed-manifest.ts';

const manifestFile = fileURLToPath(new URL('./embed/fenk-embed.json', import.meta.url));

export default defineConfig({
  plugins: [react(), tailwindcss(), embedManifestPlugin(manifestFile)],
  server: {
    host: '127.0.0.1',
    port: 1420,
    strictPort: true,
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Every asset stays a file of its own: the policy refuses data: addresses for fetches, and the
    // sounds are fetched.
    assetsInlineLimit: 0,
    rolldownOptions: {
      output: {
        // Escapes every character outside ASCII in the scripts: a script with none keeps its source
        // as 8-bit text in the web engine, half the memory of 16-bit text and quicker to parse.
        charset: 'ascii',
        codeSplitting: {
          groups: [
            { name: 'class-names', test: /node_modules[\\/](clsx|tailwind-merge)[\\/]/ },
            // React on its own, so that a window whose root needs no other package loads no other.
            { name: 'react', test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
            // The icons apart from the main window's other packages (tooltips, toasts and their
            // positioning), which then stay in its own chunk: the quick-route window needs only icons.
            // The bundler keeps its own module helpers in a small script of their own beside these.
            { name: 'icons', test: /node_modules[\\/]lucide-react[\\/]/ },
          ],
        },
      },
    },
  },
});
