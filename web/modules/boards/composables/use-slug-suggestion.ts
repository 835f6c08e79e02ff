import { ref, watch, type Ref } from 'vue'
import { useLatest } from '@/core/composables/use-latest'
import { boardsProvider } from '../boards.provider'
import { normalizeBoardKey } from '../utils/board-key'

/**
 * The board key field: filled from the server's suggestion for the title until the
 * user types a key of their own; answers to all but the newest request are ignored.
 */
export function useSlugSuggestion(title: Ref<string>, boardId: Ref<number | null>, initial = '') {
  const slug = ref(initial)
  const owned = ref(initial !== '')
  const latest = useLatest()

  function typed(text: string) {
    owned.value = true
    slug.value = normalizeBoardKey(text)
  }

  watch(title, async (value) => {
    if (owned.value) return
    const trimmed = value.trim()
    const current = latest.begin()
    if (!trimmed) {
      slug.value = ''
      return
    }
    try {
      const answer = await boardsProvider.slugSuggestion(trimmed, boardId.value ?? undefined)
      if (current() && !owned.value) slug.value = normalizeBoardKey(answer.slug ?? '')
    } catch {
      // The user can still type a key.
    }
  })

  return { slug, owned, typed }
}
