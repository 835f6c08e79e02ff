import { computed, ref, shallowRef, type Ref } from 'vue'
import { trans } from '@/core/i18n'
import { toast } from '@/core/toast'
import { productionProvider } from '../production.provider'
import type { OrderProduction } from '../production.types'
import { useProductionChannel } from './use-production-channel'

/**
 * The production record of one order, kept current by the order's channel. Answers for
 * another order than the one shown are dropped. `answeredAt` is the client's monotonic
 * time of the answer, from which running clocks count on.
 */
export function useOrderProduction(orderId: Ref<number | null>) {
  const production = shallowRef<OrderProduction | null>(null)
  const loading = ref(false)
  const answeredAt = ref(0)
  let request = 0

  function take(answer: OrderProduction) {
    if (answer.order_id !== orderId.value) return
    production.value = answer
    answeredAt.value = performance.now()
  }

  async function load(quiet = false) {
    const id = orderId.value
    if (!id) return
    const mine = ++request
    if (!quiet) loading.value = true
    try {
      const answer = await productionProvider.production(id)
      if (mine === request) take(answer)
    } catch {
      if (!quiet && mine === request) toast.error(trans('production.load-failed'), 3000)
    } finally {
      if (mine === request) loading.value = false
    }
  }

  const channel = computed(() => (orderId.value ? `order.${orderId.value}.production` : null))
  const { connected, lastEventAt } = useProductionChannel(channel, (event) => {
    if (event.action === 'issue.created')
      toast.warning(
        trans('production.realtime.issue-created', {
          title: event.title || trans('production.realtime.issue-fallback'),
        }),
        5000,
      )
    else if (event.action === 'issue.resolved') toast.success(trans('production.realtime.issue-resolved'), 3000)
    else if (event.action === 'quality.recorded') toast.info(trans('production.realtime.quality-recorded'), 3000)
    void load(true)
  })

  return { production, loading, answeredAt, connected, lastEventAt, load, take }
}
