// A long list (a plan of 10,000 pieces has hundreds of sheets) shown a chunk at a time:
// the first chunk with the packed result, the rest over the next frames, so the sheet
// drawing appears without waiting for every tab, row and badge.
import { computed, onBeforeUnmount, ref, watch, type ComputedRef } from 'vue'

export function useProgressiveList<T>(source: () => readonly T[], first = 40, step = 200): ComputedRef<readonly T[]> {
  const shown = ref(first)
  let timer: ReturnType<typeof setTimeout> | null = null
  const stop = () => {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }
  const grow = () => {
    stop()
    if (shown.value >= source().length) return
    timer = setTimeout(() => {
      timer = null
      shown.value += step
      grow()
    }, 16)
  }
  watch(
    source,
    (list, old) => {
      // A new list starts small again; one that only grew or shrank a little keeps its length.
      if (!old || Math.abs(list.length - old.length) > step) shown.value = first
      grow()
    },
    { immediate: true },
  )
  onBeforeUnmount(stop)
  return computed(() => {
    const list = source()
    return list.length <= shown.value ? list : list.slice(0, shown.value)
  })
}
