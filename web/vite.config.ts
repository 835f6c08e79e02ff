import { fileURLToPath } from 'node:url'
import vue from '@vitejs/plugin-vue'
import type { Plugin } from 'vite'
import { defineConfig } from 'vitest/config'

/**
 * The sign-in screen's chunks are fetched together with the entry (modulepreload
 * links in index.html) instead of after it has run and the router has resolved
 * the route; a signed-in start only downloads them.
 */
function firstScreenPreload(modules: string[]): Plugin {
  return {
    name: 'kelvane-first-screen-preload',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const bundle = ctx.bundle
        if (!bundle) return []
        const scripts = new Set<string>()
        const styles = new Set<string>()
        const visit = (fileName: string): void => {
          const chunk = bundle[fileName]
          if (!chunk || chunk.type !== 'chunk' || chunk.isEntry || scripts.has(fileName)) return
          scripts.add(fileName)
          chunk.viteMetadata?.importedCss.forEach((css) => styles.add(css))
          chunk.imports.forEach(visit)
        }
        for (const chunk of Object.values(bundle)) {
          if (chunk.type === 'chunk' && modules.some((m) => chunk.facadeModuleId?.endsWith(m))) visit(chunk.fileName)
        }
        return [
          ...[...scripts].map((f) => ({
            tag: 'link',
            attrs: { rel: 'modulepreload', crossorigin: true, href: `/${f}` },
            injectTo: 'head' as const,
          })),
          ...[...styles].map((f) => ({
            tag: 'link',
            attrs: { rel: 'preload', as: 'style', crossorigin: true, href: `/${f}` },
            injectTo: 'head' as const,
          })),
        ]
      },
    },
  }
}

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
  plugins: [vue(), firstScreenPreload(['/core/layouts/AuthLayout.vue', '/core/auth/pages/SignInPage.vue'])],
  css: {
    // Bootstrap's own Sass still uses @import and the global colour functions.
    preprocessorOptions: {
      scss: { quietDeps: true, silenceDeprecations: ['import', 'global-builtin', 'color-functions', 'if-function'] },
    },
  },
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
