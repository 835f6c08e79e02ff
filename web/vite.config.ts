import { fileURLToPath } from 'node:url'
import vue from '@vitejs/plugin-vue'
import { defineConfig } from 'vitest/config'

const webDir = fileURLToPath(new URL('.', import.meta.url))
const repoDir = fileURLToPath(new URL('..', import.meta.url))

export default defineConfig({
  root: webDir,
  envDir: webDir,
  publicDir: false,
  // Root-absolute asset URLs: every client route (/orders/12/edit) is answered with
  // index.html, so relative URLs would resolve against the route. Our server, the dev
  // server and the desktop host's scheme (kelvane://app/) all serve the bundle at the root.
  base: '/',
  plugins: [vue()],
  resolve: {
    alias: { '@': webDir.replace(/\/$/, '') },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    sourcemap: false,
    chunkSizeWarningLimit: 800,
  },
  server: {
    proxy: {
      // Dev server: forward API and websocket traffic to a local reference server.
      '/api': { target: process.env.KELVANE_DEV_SERVER ?? 'http://127.0.0.1:8790', changeOrigin: true },
      '/app': { target: process.env.KELVANE_DEV_SERVER ?? 'http://127.0.0.1:8790', ws: true },
    },
  },
  test: {
    root: repoDir,
    environment: 'jsdom',
    include: ['web/**/*.test.ts', 'engine/**/*.test.ts'],
    exclude: ['**/node_modules/**', '**/dist/**', 'build*/**'],
    restoreMocks: true,
  },
})
