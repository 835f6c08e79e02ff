import { onBeforeUnmount, ref } from 'vue'
import type { ImportWorkerMessage } from '../workers/price-import.worker'

/** Parses a spreadsheet in a Web Worker: progress (0–1), the parsed rows, or an error. */
export function useImportParser() {
  const progress = ref(0)
  const parsing = ref(false)
  const error = ref('')
  let worker: Worker | null = null

  function stop() {
    worker?.terminate()
    worker = null
    parsing.value = false
  }

  async function parse(file: File): Promise<string[][] | null> {
    stop()
    progress.value = 0
    error.value = ''
    parsing.value = true
    const buffer = await file.arrayBuffer()
    return new Promise((resolve) => {
      const w = new Worker(new URL('../workers/price-import.worker.ts', import.meta.url), { type: 'module' })
      worker = w
      w.onmessage = (e: MessageEvent<ImportWorkerMessage>) => {
        if (worker !== w) return
        const m = e.data
        if (m.type === 'progress') progress.value = m.fraction
        else {
          stop()
          if (m.type === 'done') resolve(m.rows)
          else {
            error.value = m.message
            resolve(null)
          }
        }
      }
      w.onerror = (e) => {
        if (worker !== w) return
        stop()
        error.value = e.message || 'worker failed'
        resolve(null)
      }
      w.postMessage({ name: file.name, buffer }, [buffer])
    })
  }

  onBeforeUnmount(stop)
  return { progress, parsing, error, parse, stop }
}
