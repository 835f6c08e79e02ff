// Saving and loading plans on the server, autosave with the conflict check of
// two editors on one plan, and the hand-over of offcuts to inventory.
import { computed, onBeforeUnmount, ref, watch } from 'vue'
import { isApiError, toApiError } from '@/core/api'
import { trans, transCount } from '@/core/i18n'
import { toast } from '@/core/toast'
import { usePermissionsStore } from '@/core/stores/permissions.store'
import type { CutePlanEngine } from '../engine/engine'
import { readProject } from '../engine/project'
import { remnantKey } from '../engine/model'
import { cutePlanProvider } from '../cute-plan.provider'
import type { CutPlanRecord, PlanBody } from '../cute-plan.types'
import { takeStagedImport } from './staged-import'

const AUTOSAVE_MS = 4000
const t = (key: string, params?: Record<string, string | number>) => trans(`cute-plan.${key}`, params)

export function linksFromRecord(r: Pick<CutPlanRecord, 'customer' | 'order' | 'quote'>) {
  const c = r.customer
  const customerName = c ? c.name || [c.first_name, c.last_name].filter(Boolean).join(' ') || null : null
  return {
    customerId: c?.id ?? null,
    customerName,
    orderId: r.order?.id ?? null,
    orderNumber: r.order?.order_number ?? null,
    quoteId: r.quote?.id ?? null,
    quoteName: r.quote ? r.quote.name || r.quote.reference_number || null : null,
  }
}

export function usePlanStorage(engine: CutePlanEngine) {
  const permissions = usePermissionsStore()
  const isSaving = ref(false)
  const isLoadingPlan = ref(false)
  const isSendingRemnants = ref(false)
  /** Set when another user saved the plan after this copy was loaded. */
  const conflict = ref<{ version: number; updatedBy: string } | null>(null)
  const autosave = ref(true)
  const savedRevision = ref(engine.revision.value)
  const dirty = computed(() => engine.revision.value !== savedRevision.value)
  const canCreate = computed(() => permissions.hasPermission('cute_plan', 'create'))
  const canEdit = computed(() => permissions.hasPermission('cute_plan', 'edit'))
  const canSendRemnants = computed(() => canEdit.value && permissions.hasPermission('inventory', 'create'))

  function body(): PlanBody {
    const e = engine
    const first = e.sheets.value[0]
    return {
      customer_id: e.links.value.customerId,
      name: e.projectName.value.trim() || 'Nowy projekt',
      order_id: e.links.value.orderId,
      part_count: e.totalPartCount.value,
      payload: e.toProject(),
      primary_material: first?.mat ?? null,
      primary_sheet_size: first ? `${first.W}×${first.H}` : null,
      quote_id: e.links.value.quoteId,
      sheet_count: e.sheets.value.length,
      total_cost: e.totalCost.value,
      waste_percent: e.wastePercent.value,
      version: e.planVersion.value,
    }
  }

  async function savePlan({ quiet = false } = {}): Promise<boolean> {
    if (isSaving.value) return false
    const id = engine.planId.value
    if (id === null && !canCreate.value) {
      toast.error(t('storage.no-create-right'))
      return false
    }
    if (id !== null && !canEdit.value) {
      toast.error(t('storage.no-edit-right'))
      return false
    }
    isSaving.value = true
    const revision = engine.revision.value
    try {
      if (id !== null) {
        const saved = await cutePlanProvider.update(id, body())
        engine.planVersion.value = saved.version
        if (!quiet) toast.success(t('storage.updated'), 3000)
      } else {
        const saved = await cutePlanProvider.create(body())
        engine.planId.value = saved.id
        engine.planVersion.value = saved.version
        engine.links.value = linksFromRecord(saved)
        toast.success(t('storage.saved'), 3000)
      }
      savedRevision.value = revision
      conflict.value = null
      return true
    } catch (err) {
      const e = toApiError(err)
      if (isApiError(e) && e.status === 409) {
        const info = (e.errors ?? {}) as unknown as { version?: number; updated_by?: string }
        conflict.value = { version: Number(info.version) || 0, updatedBy: String(info.updated_by ?? '') }
        toast.warning(t('storage.conflict', { name: conflict.value.updatedBy || '—' }), 6000)
      } else {
        toast.error(t('storage.save-failed'))
      }
      return false
    } finally {
      isSaving.value = false
    }
  }

  async function saveAsNewPlan(): Promise<boolean> {
    engine.planId.value = null
    engine.planVersion.value = null
    engine.resetExportedRemnants()
    conflict.value = null
    return savePlan()
  }

  async function loadPlan(id: number): Promise<boolean> {
    isLoadingPlan.value = true
    try {
      const record = await cutePlanProvider.get(id)
      const project = readProject(record.payload)
      engine.applyProject(project)
      engine.setExportedKeys(record.exported_remnants ?? [])
      engine.projectName.value = record.name
      engine.planId.value = record.id
      engine.planVersion.value = record.version
      engine.links.value = linksFromRecord(record)
      savedRevision.value = engine.revision.value
      conflict.value = null
      return true
    } catch {
      toast.error(t('storage.load-failed'))
      return false
    } finally {
      isLoadingPlan.value = false
    }
  }

  function consumeStagedImport(): boolean {
    const p = takeStagedImport()
    if (!p) return false
    engine.applyProject(p)
    toast.info(t('notice.staged-loaded'), 2500)
    return true
  }

  // Autosave: a saved plan is stored a few seconds after the last change, unless
  // another user saved in between (then the user decides: reload or keep a copy).
  let timer: ReturnType<typeof setTimeout> | null = null
  watch(
    () => engine.revision.value,
    () => {
      if (timer) clearTimeout(timer)
      if (!autosave.value || engine.planId.value === null || !canEdit.value || conflict.value) return
      timer = setTimeout(() => {
        timer = null
        if (dirty.value && !isSaving.value && !conflict.value) void savePlan({ quiet: true })
      }, AUTOSAVE_MS)
    },
  )
  onBeforeUnmount(() => {
    if (timer) clearTimeout(timer)
  })

  const remnantBlockReason = computed(() => {
    if (engine.planId.value === null) return t('remnants.save-first')
    if (!engine.pendingRemnants.value.length) return t('remnants.all-sent')
    if (!canSendRemnants.value) return t('remnants.no-right')
    return null
  })

  /** Sends the pending offcuts; the server creates each item once, whatever is retried. */
  async function sendRemnants(): Promise<void> {
    const id = engine.planId.value
    if (id === null || isSendingRemnants.value || remnantBlockReason.value) return
    // The server reads the offcuts from the stored plan: store the current one first.
    if (dirty.value && !(await savePlan({ quiet: true }))) return
    const pending = engine.pendingRemnants.value
    isSendingRemnants.value = true
    try {
      const answer = await cutePlanProvider.sendRemnants(id, pending.map(remnantKey))
      engine.setExportedKeys(answer.exported_remnants)
      const k = answer.sent.length
      toast.success(transCount('cute-plan.remnants.sent', k, { k }), 3000)
      await savePlan({ quiet: true })
    } catch {
      toast.error(t('remnants.failed'))
    } finally {
      isSendingRemnants.value = false
    }
  }

  return {
    isSaving,
    isLoadingPlan,
    isSendingRemnants,
    conflict,
    autosave,
    dirty,
    canCreate,
    canEdit,
    remnantBlockReason,
    savePlan,
    saveAsNewPlan,
    loadPlan,
    consumeStagedImport,
    sendRemnants,
  }
}

export type PlanStorage = ReturnType<typeof usePlanStorage>
