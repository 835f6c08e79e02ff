import { getCurrentInstance, onBeforeUnmount, ref } from 'vue'
import { NOTES_LIMIT } from '../utils/customer-form'

export const NOTES_SAVE_DELAY_MS = 1000

export interface NotesAutosaveDeps {
  save: (html: string) => Promise<unknown>
  onTooLong: (limit: number) => void
  onFailed: () => void
}

export interface NoteContent {
  html: string
  /** Characters of the visible text (code points). */
  length: number
}

/**
 * Saves the note 1000 ms after the last edit, at once on flush (blur, leaving the page).
 * Saves never overlap: a save asked for while one runs waits, and only the newest content
 * is sent then. Text over the limit is not saved; the warning shows once until a save succeeds.
 */
export function useNotesAutosave(deps: NotesAutosaveDeps) {
  const saving = ref(false)
  let timer: ReturnType<typeof setTimeout> | null = null
  let latest: NoteContent | null = null // edited, not saved yet
  let lastSaved: string | null = null
  let warned = false
  let running: Promise<void> | null = null

  function clearTimer() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function setSaved(html: string) {
    lastSaved = html
  }

  function edit(content: NoteContent) {
    latest = content
    clearTimer()
    timer = setTimeout(() => {
      timer = null
      void flush()
    }, NOTES_SAVE_DELAY_MS)
  }

  async function drain(): Promise<void> {
    while (latest !== null) {
      const content = latest
      latest = null
      if (content.html === lastSaved) continue
      if (content.length > NOTES_LIMIT) {
        if (!warned) {
          warned = true
          deps.onTooLong(NOTES_LIMIT)
        }
        continue
      }
      saving.value = true
      try {
        await deps.save(content.html)
        lastSaved = content.html
        warned = false
      } catch {
        deps.onFailed()
      } finally {
        saving.value = false
      }
    }
  }

  /** Saves pending changes now; resolves when everything queued has been sent. */
  function flush(): Promise<void> {
    clearTimer()
    if (running) return running.then(() => (latest ? flush() : undefined))
    running = drain().finally(() => {
      running = null
    })
    return running
  }

  if (getCurrentInstance()) onBeforeUnmount(() => void flush())

  return { saving, edit, flush, setSaved }
}
