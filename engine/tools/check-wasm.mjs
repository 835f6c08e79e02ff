// Fails the build when the module imports anything (no WASI at run time) or
// misses one of the calls of kelvane/nest_abi.h.
import { readFileSync } from 'node:fs'

const file = process.argv[2]
const mod = new WebAssembly.Module(readFileSync(file))
const imports = WebAssembly.Module.imports(mod)
if (imports.length) {
  console.error(`${file}: unexpected imports: ${imports.map((i) => `${i.module}.${i.name}`).join(', ')}`)
  process.exit(1)
}
const exports = new Set(WebAssembly.Module.exports(mod).map((e) => e.name))
for (const name of ['memory', '_initialize', 'kv_version', 'kv_alloc', 'kv_free', 'kv_pack', 'kv_finalize']) {
  if (!exports.has(name)) {
    console.error(`${file}: missing export ${name}`)
    process.exit(1)
  }
}
