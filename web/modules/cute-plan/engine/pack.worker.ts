// Packing runs here, off the page's thread: a 10,000-piece plan must not freeze the editor.
import { NestError, loadNest, type PackRequest } from '../nest/nest'

self.onmessage = async (event: MessageEvent<{ id: number; req?: PackRequest }>) => {
  const { id, req } = event.data
  if (!req) {
    // Warm-up when the editor opens: compile the kernel before the first run.
    await loadNest().catch(() => undefined)
    return
  }
  try {
    const kernel = await loadNest()
    self.postMessage({ id, result: kernel.pack(req) })
  } catch (err) {
    self.postMessage({ id, status: err instanceof NestError ? err.status : -99, message: String(err) })
  }
}
