import { computed, onBeforeUnmount, ref, shallowRef, type Ref } from 'vue'
import { toApiError } from '@/core/api'
import { useCompaniesStore } from '@/core/stores/companies.store'
import { productionProvider } from '../production.provider'
import type { BoardCard, BoardData, Blocker } from '../production.types'
import { applyMove, eventReloadsBoard, replaceCard } from '../utils/board-state'
import { useProductionChannel } from './use-production-channel'

export const RELOAD_DEBOUNCE_MS = 300

export type MoveResult =
  | { kind: 'moved'; card: BoardCard }
  | { kind: 'blocked'; blockers: Blocker[] }
  | { kind: 'forbidden' }
  | { kind: 'failed' }

/**
 * One group's board: loading (a spinner only the first time), live reloads of the company
 * channel coalesced by a trailing debounce and held back while a move runs, and the
 * optimistic move that is undone when the server refuses it.
 */
export function useProductionBoard(presetId: Ref<number>) {
  const companies = useCompaniesStore()
  const board = shallowRef<BoardData | null>(null)
  const loading = ref(false)
  const failed = ref(false)
  const moving = ref(false)
  let heldBack = false
  let timer: ReturnType<typeof setTimeout> | null = null
  let request = 0

  async function load(quiet = false) {
    const mine = ++request
    const group = presetId.value
    if (!quiet && !board.value) loading.value = true
    try {
      const answer = await productionProvider.board(group)
      // An answer for another group, or an older request, is dropped.
      if (mine !== request || answer.preset.id !== presetId.value) return
      board.value = answer
      failed.value = false
    } catch {
      if (mine === request && !board.value) failed.value = true
    } finally {
      if (mine === request) loading.value = false
    }
  }

  function scheduleReload() {
    if (timer) clearTimeout(timer)
    timer = setTimeout(() => {
      timer = null
      if (moving.value) heldBack = true
      else void load(true)
    }, RELOAD_DEBOUNCE_MS)
  }

  const channel = computed(() =>
    companies.selectedCompanyId ? `company.${companies.selectedCompanyId}.production` : null,
  )
  const { connected, lastEventAt } = useProductionChannel(channel, (event) => {
    if (eventReloadsBoard(board.value, event)) scheduleReload()
  })

  async function move(
    orderId: number,
    stageId: number,
    position: number,
    options: { force?: boolean; completeCurrent?: boolean } = {},
  ): Promise<MoveResult> {
    const before = board.value
    if (!before || moving.value) return { kind: 'failed' }
    board.value = applyMove(before, orderId, stageId, position)
    moving.value = true
    try {
      const { card } = await productionProvider.move(presetId.value, {
        order_id: orderId,
        stage_id: stageId,
        position,
        force: options.force ?? false,
        complete_current: options.completeCurrent ?? false,
      })
      if (board.value) board.value = replaceCard(board.value, card)
      scheduleReload()
      return { kind: 'moved', card }
    } catch (err) {
      board.value = before
      const error = toApiError(err) as { message?: string; blockers?: Blocker[] }
      if (Array.isArray(error.blockers) && error.blockers.length) return { kind: 'blocked', blockers: error.blockers }
      if (error.message === 'production-board-move-forbidden') return { kind: 'forbidden' }
      scheduleReload()
      return { kind: 'failed' }
    } finally {
      moving.value = false
      if (heldBack) {
        heldBack = false
        void load(true)
      }
    }
  }

  function reset() {
    board.value = null
    failed.value = false
  }

  onBeforeUnmount(() => {
    if (timer) clearTimeout(timer)
  })

  return { board, loading, failed, moving, connected, lastEventAt, load, move, reset, scheduleReload }
}
