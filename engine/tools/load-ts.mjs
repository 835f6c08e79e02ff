// Bundles TypeScript modules of the engine's node tooling with esbuild (from
// the root node_modules) and imports them; node 20 cannot run .ts itself.
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { pathToFileURL } from 'node:url'
import { build } from 'esbuild'

export async function loadTs(file) {
  const dir = mkdtempSync(join(tmpdir(), 'kelvane-ts-'))
  try {
    const out = join(dir, 'bundle.mjs')
    await build({
      entryPoints: [resolve(file)],
      bundle: true,
      format: 'esm',
      platform: 'node',
      outfile: out,
      logLevel: 'error',
    })
    return await import(pathToFileURL(out).href)
  } finally {
    rmSync(dir, { recursive: true, force: true })
  }
}
