import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'build-support/**/*.test.ts'],
    setupFiles: ['./src/test-setup.ts'],
    clearMocks: true,
    restoreMocks: true,
    unstubGlobals: true,
    // A file's first test also pays for loading React and the DOM; on a shared, busy machine that
    // alone can pass the default 5 s. No test here measures speed.
    testTimeout: 20_000,
  },
});
