import { defineStore } from 'pinia'
import { ref } from 'vue'

export interface GuideChatMessage {
  role: 'user' | 'assistant'
  content: string
}

/** The help panel: open state, pinned entry, chat and how many page launchers are mounted. */
export const useGuideStore = defineStore('guide', () => {
  const isOpen = ref(false)
  const isIndexVisible = ref(false)
  const isChatVisible = ref(false)
  const pinnedEntryId = ref<string | null>(null)
  const chatMessages = ref<GuideChatMessage[]>([])
  const launcherCount = ref(0)

  return {
    isOpen,
    isIndexVisible,
    isChatVisible,
    pinnedEntryId,
    chatMessages,
    launcherCount,
    open(entryId?: string | null) {
      isOpen.value = true
      if (entryId !== undefined) pinnedEntryId.value = entryId
    },
    close() {
      isOpen.value = false
    },
    toggle() {
      isOpen.value = !isOpen.value
    },
    showIndex(value = true) {
      isIndexVisible.value = value
      if (value) isChatVisible.value = false
    },
    showChat(value = true) {
      isChatVisible.value = value
      if (value) isIndexVisible.value = false
    },
    registerLauncher() {
      launcherCount.value++
    },
    unregisterLauncher() {
      launcherCount.value = Math.max(0, launcherCount.value - 1)
    },
  }
})
