import { getCurrentScope, onScopeDispose, ref, type Ref } from 'vue'

/** Whether a CSS media query matches, following changes (false where there is no window). */
export function useMediaQuery(query: string): Readonly<Ref<boolean>> {
  const list =
    typeof window !== 'undefined' && typeof window.matchMedia === 'function' ? window.matchMedia(query) : null
  const matches = ref(list?.matches ?? false)
  const onChange = (event: MediaQueryListEvent) => {
    matches.value = event.matches
  }
  list?.addEventListener('change', onChange)
  if (getCurrentScope()) onScopeDispose(() => list?.removeEventListener('change', onChange))
  return matches
}

/** Phone-sized windows (below Bootstrap's `md`). */
export const PHONE_QUERY = '(max-width: 767.98px)'
