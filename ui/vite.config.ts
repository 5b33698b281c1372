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
        codeSplitting: {
          groups: [
            { name: 'class-names', test: /node_modules[\\/](clsx|tailwind-merge)[\\/]/ },
            // React on its own, so that a window whose root needs no other package loads no other.
            { name: 'react', test: /node_modules[\\/](react|react-dom|scheduler)[\\/]/ },
            // The bundler keeps its own module helpers in a small script of their own beside these.
            { name: 'vendor', test: /node_modules[\\/]/ },
          ],
        },
      },
    },
  },
});
