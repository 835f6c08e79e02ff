// Runners of the kernel's flat calls for node tooling: the WebAssembly module
// and the native kelvane-nest-flat process (framed requests over a pipe).
import { spawn } from 'node:child_process'

export class WasmNest {
  static async load(bytes) {
    const { instance } = await WebAssembly.instantiate(bytes, {})
    return new WasmNest(instance.exports)
  }
  constructor(x) {
    this.x = x
    x._initialize()
  }
  call(kind, req) {
    const x = this.x
    const reqPtr = x.kv_alloc(req.byteLength)
    const outPtr = x.kv_alloc(8)
    new Float64Array(x.memory.buffer, reqPtr, req.length).set(req)
    const status = (kind === 'pack' ? x.kv_pack : x.kv_finalize)(reqPtr, req.length, outPtr)
    let out = new Float64Array(0)
    if (status === 0) {
      const [ptr, len] = new Uint32Array(x.memory.buffer, outPtr, 2)
      out = new Float64Array(x.memory.buffer, ptr, len).slice()
      x.kv_free(ptr)
    }
    x.kv_free(reqPtr)
    x.kv_free(outPtr)
    return { status, out }
  }
}

export class NativeNest {
  constructor(bin, extraArgs = []) {
    this.proc = spawn(bin, extraArgs, { stdio: ['pipe', 'pipe', 'inherit'] })
    this.buf = Buffer.alloc(0)
    this.waiting = null
    this.proc.stdout.on('data', (chunk) => {
      this.buf = Buffer.concat([this.buf, chunk])
      this.pump()
    })
  }
  pump() {
    if (!this.waiting || this.buf.length < 8) return
    const status = this.buf.readInt32LE(0)
    const n = this.buf.readUInt32LE(4)
    if (this.buf.length < 8 + n * 8) return
    const bytes = this.buf.subarray(8, 8 + n * 8)
    const out = new Float64Array(n)
    new Uint8Array(out.buffer).set(bytes)
    this.buf = this.buf.subarray(8 + n * 8)
    const resolve = this.waiting
    this.waiting = null
    resolve({ status, out })
  }
  call(kind, req) {
    const head = Buffer.alloc(8)
    head.writeUInt32LE(kind === 'pack' ? 1 : 2, 0)
    head.writeUInt32LE(req.length, 4)
    return new Promise((resolve) => {
      this.waiting = resolve
      this.proc.stdin.write(Buffer.concat([head, Buffer.from(req.buffer, req.byteOffset, req.byteLength)]))
      this.pump()
    })
  }
  close() {
    this.proc.stdin.end()
  }
}

/** Bit-for-bit equality of two double arrays. */
export function sameDoubles(a, b) {
  if (a.length !== b.length) return false
  const x = new Uint8Array(a.buffer, a.byteOffset, a.byteLength)
  const y = new Uint8Array(b.buffer, b.byteOffset, b.byteLength)
  return Buffer.compare(x, y) === 0
}
