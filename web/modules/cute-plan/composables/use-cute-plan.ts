// One engine per editor view; its components reach it through the context.
import { inject, provide, type InjectionKey } from 'vue'
import { trans } from '@/core/i18n'
import { toast } from '@/core/toast'
import { finalize } from '../nest/nest'
import { createCutePlanEngine, type CutePlanEngine } from '../engine/engine'
import { packInWorker } from '../engine/pack-client'
import { usePlanStorage, type PlanStorage } from './use-plan-storage'

export type CutePlanContext = CutePlanEngine & PlanStorage

const KEY: InjectionKey<CutePlanContext> = Symbol('cute-plan')

export function provideCutePlan(): CutePlanContext {
  const engine = createCutePlanEngine({
    finalize: (req) => finalize(req),
    pack: (req) => packInWorker(req),
    notify: (key, params, kind = 'info') => toast.show(kind, trans(`cute-plan.${key}`, params), 2500),
  })
  const ctx = Object.assign(engine, usePlanStorage(engine))
  provide(KEY, ctx)
  return ctx
}

export function useCutePlanContext(): CutePlanContext {
  const ctx = inject(KEY, null)
  if (!ctx) throw new Error('useCutePlanContext musi być użyte wewnątrz widoku z provideCutePlan()')
  return ctx
}
