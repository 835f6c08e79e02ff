// The page's side of the packing worker. Where workers are missing (or the
// worker fails to start) the kernel packs on the page's thread instead.
import {
  NestError,
  decodePackResult,
  encodePackRequest,
  loadNest,
  type PackRequest,
  type PackResult,
} from '../nest/nest'

type Answer = { id: number; flat?: Float64Array; status?: number; message?: string }

let worker: Worker | null = null
let broken = false
let next = 1
const pending = new Map<number, { resolve: (r: Float64Array) => void; reject: (e: unknown) => void }>()

function startWorker(): Worker | null {
  if (broken || typeof Worker === 'undefined') return null
  if (worker) return worker
  try {
    worker = new Worker(new URL('./pack.worker.ts', import.meta.url), { type: 'module' })
  } catch {
    broken = true
    return null
  }
  worker.onmessage = (event: MessageEvent<Answer>) => {
    const p = pending.get(event.data.id)
    if (!p) return
    pending.delete(event.data.id)
    if (event.data.flat) p.resolve(event.data.flat)
    else
      p.reject(
        event.data.status && event.data.status !== -99
          ? new NestError(event.data.status)
          : new Error(event.data.message),
      )
  }
  worker.onerror = () => {
    broken = true
    worker?.terminate()
    worker = null
    for (const [, p] of pending) p.reject(new Error('pack-worker-failed'))
    pending.clear()
  }
  return worker
}

async function packHere(req: PackRequest): Promise<PackResult> {
  const kernel = await loadNest()
  return kernel.pack(req)
}

export async function packInWorker(req: PackRequest): Promise<PackResult> {
  const w = startWorker()
  if (!w) return packHere(req)
  const id = next++
  const flat = encodePackRequest(req)
  try {
    const answer = await new Promise<Float64Array>((resolve, reject) => {
      pending.set(id, { resolve, reject })
      // A copy goes over: the request is small, and a retry on this thread still needs it.
      w.postMessage({ id, flat })
    })
    return decodePackResult(answer)
  } catch (err) {
    if (err instanceof NestError) throw err
    return packHere(req)
  }
}

/** Starts the worker and its kernel ahead of the first packing run. */
export function warmPacker(): void {
  startWorker()?.postMessage({ id: 0 })
}
