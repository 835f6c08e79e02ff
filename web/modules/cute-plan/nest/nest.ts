// Binding of the cut-planning kernel (kelvane-nest.wasm, built from engine/).
// `loadNest` instantiates the module once; `pack` and `finalize` are then
// synchronous, as the editor's packing run is.
import {
  NestError,
  decodeFinalizeResult,
  decodePackResult,
  encodeFinalizeRequest,
  encodePackRequest,
  type FinalizeRequest,
  type FinalizeResult,
  type PackRequest,
  type PackResult,
} from './nest.abi'

export * from './nest.abi'

interface KernelExports {
  memory: WebAssembly.Memory
  _initialize: () => void
  kv_version: () => number
  kv_alloc: (bytes: number) => number
  kv_free: (ptr: number) => void
  kv_pack: (req: number, n: number, out: number) => number
  kv_finalize: (req: number, n: number, out: number) => number
}

export interface NestKernel {
  pack(req: PackRequest): PackResult
  finalize(req: FinalizeRequest): FinalizeResult
  /** The flat calls, for callers that keep their own arrays. */
  packFlat(req: Float64Array): Float64Array
  finalizeFlat(req: Float64Array): Float64Array
}

function kernelFrom(instance: WebAssembly.Instance): NestKernel {
  const x = instance.exports as unknown as KernelExports
  x._initialize()
  if (x.kv_version() !== 1) throw new Error('kelvane-nest.wasm: unsupported version')

  const call = (fn: KernelExports['kv_pack'], req: Float64Array): Float64Array => {
    const reqPtr = x.kv_alloc(req.byteLength)
    const outPtr = x.kv_alloc(8)
    if (!reqPtr || !outPtr) throw new NestError(-4)
    try {
      new Float64Array(x.memory.buffer, reqPtr, req.length).set(req)
      const status = fn(reqPtr, req.length, outPtr)
      if (status !== 0) throw new NestError(status)
      const [ptr, len] = new Uint32Array(x.memory.buffer, outPtr, 2)
      // Copy out before freeing: the memory may grow on the next call.
      const result = new Float64Array(x.memory.buffer, ptr, len).slice()
      x.kv_free(ptr)
      return result
    } finally {
      x.kv_free(reqPtr)
      x.kv_free(outPtr)
    }
  }
  const packFlat = (req: Float64Array) => call(x.kv_pack, req)
  const finalizeFlat = (req: Float64Array) => call(x.kv_finalize, req)
  return {
    packFlat,
    finalizeFlat,
    pack: (req) => decodePackResult(packFlat(encodePackRequest(req))),
    finalize: (req) => decodeFinalizeResult(finalizeFlat(encodeFinalizeRequest(req))),
  }
}

let loading: Promise<NestKernel> | null = null
let loaded: NestKernel | null = null

async function instantiate(source?: BufferSource): Promise<WebAssembly.Instance> {
  if (source) return (await WebAssembly.instantiate(source, {})).instance
  const url = new URL('./kelvane-nest.wasm', import.meta.url)
  const response = await fetch(url)
  if (!response.ok) throw new Error(`kelvane-nest.wasm: HTTP ${response.status}`)
  // A custom scheme may not send application/wasm; fall back to the bytes.
  if (
    typeof WebAssembly.instantiateStreaming === 'function' &&
    response.headers.get('content-type') === 'application/wasm'
  )
    return (await WebAssembly.instantiateStreaming(response, {})).instance
  return (await WebAssembly.instantiate(await response.arrayBuffer(), {})).instance
}

/**
 * Loads the kernel once. `source` (the module's bytes) is for callers without
 * fetch of module URLs, such as node; the client leaves it out.
 */
export function loadNest(source?: BufferSource): Promise<NestKernel> {
  if (!loading) {
    loading = instantiate(source).then(
      (inst) => (loaded = kernelFrom(inst)),
      (err) => {
        loading = null
        throw err
      },
    )
  }
  return loading
}

function kernel(): NestKernel {
  if (!loaded) throw new Error('nest-not-loaded')
  return loaded
}

/** Packs the plan; throws NestError on input the kernel refuses. Needs loadNest() first. */
export function pack(req: PackRequest): PackResult {
  return kernel().pack(req)
}

/** Figures of sheets and of the plan. Needs loadNest() first. */
export function finalize(req: FinalizeRequest): FinalizeResult {
  return kernel().finalize(req)
}
