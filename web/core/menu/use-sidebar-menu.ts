import { computed, ref, watch } from 'vue'
import { useRoute } from 'vue-router'
import { useCompaniesStore } from '@/core/stores/companies.store'
import { usePermissionsStore } from '@/core/stores/permissions.store'
import { isMarketplaceEnabled } from '@/core/router/environment'
import { buildMenuTree } from './menu-tree'
import {
  OPEN_GROUPS_KEY,
  type OpenGroupsState,
  collectGroupKeys,
  filterMenu,
  findActiveLeaf,
  groupChain,
  isGroupOpen,
  pruneCollapsed,
  readOpenGroups,
  toggleGroup,
} from './menu-logic'

const fullTree = buildMenuTree(isMarketplaceEnabled())
const knownGroups = collectGroupKeys(fullTree)

export function useSidebarMenu() {
  const route = useRoute()
  const permissions = usePermissionsStore()
  const companies = useCompaniesStore()

  const items = computed(() =>
    filterMenu(fullTree, {
      hasPermission: permissions.hasPermission,
      companySelected: companies.isLoadingCompanies || companies.selectedCompanyId !== null,
    }),
  )
  const activeLeaf = computed(() => findActiveLeaf(items.value, route.path))
  const autoOpen = computed(() => groupChain(items.value, activeLeaf.value))

  const state = ref<OpenGroupsState>(readOpenGroups(localStorage.getItem(OPEN_GROUPS_KEY), knownGroups))
  const save = () => localStorage.setItem(OPEN_GROUPS_KEY, JSON.stringify(state.value))

  // While the companies or permissions (re)load the menu is incomplete and the active
  // page's group looks closed; forgetting a collapsed group then would reopen it.
  const settled = () => permissions.isLoaded && !permissions.isLoading && !companies.isLoadingCompanies
  watch([autoOpen, settled], ([auto, ready]) => {
    if (!ready) return
    const pruned = pruneCollapsed(state.value, auto)
    if (pruned.collapsed.length !== state.value.collapsed.length) {
      state.value = pruned
      save()
    }
  })

  function isOpen(key: string | undefined): boolean {
    return key ? isGroupOpen(state.value, autoOpen.value, key) : false
  }
  function toggle(key: string | undefined): void {
    if (!key) return
    state.value = toggleGroup(state.value, autoOpen.value, key)
    save()
  }
  return { items, activeLeaf, isOpen, toggle }
}
