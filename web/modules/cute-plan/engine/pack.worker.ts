// Packing runs here, off the page's thread: a 10,000-piece plan must not freeze the editor.
// Request and answer travel as flat Float64Arrays whose buffers are transferred, not
// cloned: structured cloning tens of thousands of small objects costs more than packing.
import { NestError, loadNest } from '../nest/nest'

self.onmessage = async (event: MessageEvent<{ id: number; flat?: Float64Array }>) => {
  const { id, flat } = event.data
  if (!flat) {
    // Warm-up when the editor opens: compile the kernel before the first run.
    await loadNest().catch(() => undefined)
    return
  }
  try {
    const kernel = await loadNest()
    const result = kernel.packFlat(flat)
    self.postMessage({ id, flat: result }, { transfer: [result.buffer] })
  } catch (err) {
    self.postMessage({ id, status: err instanceof NestError ? err.status : -99, message: String(err) })
  }
}
