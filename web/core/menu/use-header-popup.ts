// One pop-up of the header at a time (account, shortcuts, theme, search): opening one
// closes the others; Escape, a press outside it or a page change closes it.
import { type Ref, computed, onBeforeUnmount, ref, watch } from 'vue'
import { useRoute } from 'vue-router'

const current = ref<string | null>(null)

/** The id of the open header pop-up, if any. */
export const openHeaderPopup = computed(() => current.value)

export function closeHeaderPopups(): void {
  current.value = null
}

export function useHeaderPopup(id: string, root: Ref<HTMLElement | null>) {
  const route = useRoute()
  const open = computed(() => current.value === id)

  function show(): void {
    current.value = id
  }
  function close(): void {
    if (current.value === id) current.value = null
  }
  function toggle(): void {
    if (open.value) close()
    else show()
  }

  function onKey(event: KeyboardEvent): void {
    if (event.key !== 'Escape') return
    close()
    // Focus goes back to the pop-up's own button, not to the start of the page.
    const toggleButton = root.value?.querySelector<HTMLElement>('[data-popup-toggle]')
    if (root.value?.contains(document.activeElement)) toggleButton?.focus()
  }
  function onPointer(event: Event): void {
    if (root.value && event.target instanceof Node && !root.value.contains(event.target)) close()
  }
  function listen(on: boolean): void {
    const method = on ? 'addEventListener' : 'removeEventListener'
    document[method]('keydown', onKey as EventListener)
    document[method]('pointerdown', onPointer, true)
  }

  watch(open, listen)
  watch(() => route.fullPath, close)
  onBeforeUnmount(() => {
    listen(false)
    close()
  })
  return { open, show, close, toggle }
}
