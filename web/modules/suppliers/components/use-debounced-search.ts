import { onBeforeUnmount } from 'vue'
import type { PagedList } from '@/core/lists/use-paged-list'

/** The list search runs 300 ms after the last keystroke. */
export function useDebouncedSearch<T>(list: PagedList<T>, onDone: (ok: boolean) => void) {
  let timer: ReturnType<typeof setTimeout> | undefined
  function onInput() {
    clearTimeout(timer)
    timer = setTimeout(async () => onDone(await list.applySearch()), 300)
  }
  onBeforeUnmount(() => clearTimeout(timer))
  return { onInput }
}
