import { useAppDataStore } from '@/core/stores/app-data-store.store'
import { useCompaniesStore } from '@/core/stores/companies.store'
import { usePermissionsStore } from '@/core/stores/permissions.store'
import { useUserShortcutsStore } from '@/core/stores/user-shortcuts.store'

async function step(name: string, run: () => Promise<unknown>): Promise<void> {
  try {
    await run()
  } catch (err) {
    console.error(`[frame] loading ${name} failed`, err)
  }
}

export interface FrameDataOptions {
  appData?: boolean
  shortcuts?: boolean
}

/**
 * What the frame needs before its first page: reference data, companies,
 * shortcuts and permissions, in that order (permissions follow the company).
 */
export async function loadFrameData(options: FrameDataOptions = {}): Promise<void> {
  const { appData = true, shortcuts = true } = options
  if (appData) await step('reference data', () => useAppDataStore().loadAppData())
  await step('companies', () => useCompaniesStore().initCompanies())
  if (shortcuts) await step('shortcuts', () => useUserShortcutsStore().initShortcuts())
  await step('permissions', () => usePermissionsStore().initPermissions())
}
