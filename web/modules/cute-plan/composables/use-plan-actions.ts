// Duplicate and delete from the lists of plans.
import { ref } from 'vue'
import { trans } from '@/core/i18n'
import { toast } from '@/core/toast'
import { cutePlanProvider } from '../cute-plan.provider'
import type { CutPlanRecord } from '../cute-plan.types'

export function usePlanActions(reload: () => unknown) {
  const toDelete = ref<CutPlanRecord | null>(null)
  const busy = ref(false)

  async function duplicate(plan: CutPlanRecord) {
    if (busy.value) return
    busy.value = true
    try {
      await cutePlanProvider.duplicate(plan.id)
      toast.success(trans('cute-plan.list.duplicated'), 3000)
      await reload()
    } catch {
      toast.error(trans('cute-plan.list.duplicate-failed'))
    } finally {
      busy.value = false
    }
  }

  async function confirmDelete() {
    const plan = toDelete.value
    if (!plan || busy.value) return
    busy.value = true
    try {
      await cutePlanProvider.remove(plan.id)
      toast.success(trans('cute-plan.list.deleted'), 3000)
      toDelete.value = null
      await reload()
    } catch {
      toast.error(trans('cute-plan.list.delete-failed'))
    } finally {
      busy.value = false
    }
  }

  return { toDelete, busy, duplicate, confirmDelete }
}
