import { readdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join, resolve } from 'node:path'
import { fileURLToPath } from 'node:url'
import { brotliCompressSync, constants as zlib, gzipSync } from 'node:zlib'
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

// Text-like files worth compressing; images and fonts other than TTF are compressed already.
const COMPRESSIBLE = /\.(?:js|mjs|css|html|svg|json|wasm|txt|map|webmanifest|ico|ttf)$/i

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name)
    return entry.isDirectory() ? filesUnder(path) : entry.isFile() ? [path] : []
  })
}

// Brotli and gzip copies beside each file of the build (app.js → app.js.br, app.js.gz):
// the server picks one by Accept-Encoding and sends it as it is, so nothing is compressed
// per request. A copy that saves less than a tenth is left out.
function precompress(): Plugin {
  let outDir = ''
  return {
    name: 'kelvane-precompress',
    apply: 'build',
    configResolved(config) {
      outDir = resolve(config.root, config.build.outDir)
    },
    closeBundle() {
      for (const file of filesUnder(outDir)) {
        if (!COMPRESSIBLE.test(file)) continue
        const data = readFileSync(file)
        if (data.length < 1024) continue
        const br = brotliCompressSync(data, {
          params: { [zlib.BROTLI_PARAM_QUALITY]: 11, [zlib.BROTLI_PARAM_SIZE_HINT]: data.length },
        })
        if (br.length < data.length * 0.9) writeFileSync(`${file}.br`, br)
        const gz = gzipSync(data, { level: 9 })
        if (gz.length < data.length * 0.9) writeFileSync(`${file}.gz`, gz)
      }
    },
  }
}

export default defineConfig({
  root: webDir,
  envDir: webDir,
  publicDir: false,
  // Root-absolute asset URLs: every client route (/orders/12/edit) is answered with
  // index.html, so relative URLs would resolve against the route. Our server, the dev
  // server and the desktop host's scheme (kelvane://app/) all serve the bundle at the root.
  base: '/',
  plugins: [
    vue(),
    firstScreenPreload(['/core/layouts/AuthLayout.vue', '/core/auth/pages/SignInPage.vue']),
    // Last, so it compresses the final files.
    precompress(),
  ],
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
    // Every English text is there before a test starts, as on a signed-in page.
    setupFiles: ['web/test-setup.ts'],
  },
})
