import { onBeforeUnmount } from 'vue'

/** Runs `fn` once `ms` have passed since the last call; the timer is cleared on unmount. */
export function useDebounced(fn: () => void, ms = 300) {
  let timer: ReturnType<typeof setTimeout> | null = null
  onBeforeUnmount(() => {
    if (timer) clearTimeout(timer)
  })
  return () => {
    if (timer) clearTimeout(timer)
    timer = setTimeout(() => {
      timer = null
      fn()
    }, ms)
  }
}
