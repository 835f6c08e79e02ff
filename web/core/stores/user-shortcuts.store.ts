import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { apiGet, apiPost, apiPut } from '@/core/api'
import { usePermissionsStore } from './permissions.store'
import { type ShortcutRecord, shortcutDefinition } from '@/core/menu/shortcut-catalogue'

interface ShortcutsAnswer {
  shortcuts: ShortcutRecord[]
}

export const useUserShortcutsStore = defineStore('user-shortcuts', () => {
  const permissions = usePermissionsStore()
  const shortcuts = ref<ShortcutRecord[]>([])
  const isLoading = ref(false)
  const isInitialized = ref(false)
  let generation = 0

  function usable(record: ShortcutRecord): boolean {
    const permission = shortcutDefinition(record.shortcut_key).permission
    return !permission || permissions.hasPermission(permission.module, permission.action)
  }

  const allShortcutsSorted = computed(() => shortcuts.value.filter(usable).sort((a, b) => a.sort_order - b.sort_order))
  const visibleShortcuts = computed(() => allShortcutsSorted.value.filter((s) => s.is_visible))

  async function load(): Promise<void> {
    const started = generation
    isLoading.value = true
    try {
      const answer = await apiGet<ShortcutsAnswer>('companies/user-shortcuts')
      if (started === generation) shortcuts.value = answer.shortcuts ?? []
    } catch (error) {
      console.error('Loading shortcuts failed', error)
    } finally {
      if (started === generation) isLoading.value = false
    }
  }

  async function initShortcuts(): Promise<void> {
    if (isInitialized.value) return
    isInitialized.value = true
    await load()
  }

  const reloadShortcuts = load

  async function saveShortcuts(edited: ShortcutRecord[]): Promise<void> {
    const answer = await apiPut<ShortcutsAnswer>('companies/user-shortcuts', { shortcuts: edited })
    shortcuts.value = answer.shortcuts ?? []
  }

  async function resetToDefaults(): Promise<void> {
    const answer = await apiPost<ShortcutsAnswer>('companies/user-shortcuts/reset', {})
    shortcuts.value = answer.shortcuts ?? []
  }

  /** Drop the signed-out user's shortcuts; the next sign-in loads its own. */
  function reset(): void {
    generation++
    shortcuts.value = []
    isLoading.value = false
    isInitialized.value = false
  }

  return {
    shortcuts,
    visibleShortcuts,
    allShortcutsSorted,
    initShortcuts,
    reloadShortcuts,
    saveShortcuts,
    resetToDefaults,
    isLoading,
    isInitialized,
    reset,
  }
})
