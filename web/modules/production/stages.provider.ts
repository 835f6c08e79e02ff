import { apiDelete, apiGet, apiPost, apiPut } from '@/core/api'
import type { PresetStage, StageDefinition, StagePreset } from './stages.types'

const BASE = 'companies/orders'

export const stagesProvider = {
  definitions: () =>
    apiGet<{ results: StageDefinition[] }>(`${BASE}/stage-definitions`, 'include_archived=1').then((r) => r.results),
  usage: (id: number) => apiGet<{ presets: { name: string }[] }>(`${BASE}/stage-definitions/${id}/usage`),
  createDefinition: (body: Record<string, unknown>) => apiPost<StageDefinition>(`${BASE}/stage-definitions`, body),
  updateDefinition: (id: number, body: Record<string, unknown>) =>
    apiPut<StageDefinition>(`${BASE}/stage-definitions/${id}`, body),
  deleteDefinition: (id: number) => apiDelete(`${BASE}/stage-definitions/${id}`),
  archive: (id: number) => apiPost(`${BASE}/stage-definitions/${id}/archive`),
  restore: (id: number) => apiPost(`${BASE}/stage-definitions/${id}/restore`),
  reorderDefinitions: (ids: number[]) => apiPost(`${BASE}/stage-definitions/reorder`, { definition_ids: ids }),
  merge: (targetId: number, sourceIds: number[], keepLabels: boolean) =>
    apiPost(`${BASE}/stage-definitions/merge`, { target_id: targetId, source_ids: sourceIds, keep_labels: keepLabels }),

  presets: () => apiGet<{ results: StagePreset[] }>(`${BASE}/stage-presets`).then((r) => r.results),
  preset: (id: number) => apiGet<StagePreset>(`${BASE}/stage-presets/${id}`),
  createPreset: (body: Record<string, unknown>) => apiPost<StagePreset>(`${BASE}/stage-presets`, body),
  updatePreset: (id: number, body: Record<string, unknown>) => apiPut<StagePreset>(`${BASE}/stage-presets/${id}`, body),
  duplicatePreset: (id: number, name: string) =>
    apiPost<StagePreset>(`${BASE}/stage-presets/${id}/duplicate`, { name }),
  deletePreset: (id: number, moveTo: number | null) =>
    apiDelete(`${BASE}/stage-presets/${id}${moveTo ? `?move_to_preset_id=${moveTo}` : ''}`),
  addStage: (presetId: number, body: Record<string, unknown>) =>
    apiPost<PresetStage>(`${BASE}/stage-presets/${presetId}/stages`, body),
  updateStage: (presetId: number, stageId: number, body: Record<string, unknown>) =>
    apiPut<PresetStage>(`${BASE}/stage-presets/${presetId}/stages/${stageId}`, body),
  reorderStages: (presetId: number, ids: number[]) =>
    apiPost(`${BASE}/stage-presets/${presetId}/stages/reorder`, { stage_ids: ids }),
  deleteStage: (presetId: number, stageId: number, moveTo: number | null) =>
    apiDelete(`${BASE}/stage-presets/${presetId}/stages/${stageId}${moveTo ? `?move_to_stage_id=${moveTo}` : ''}`),
}
