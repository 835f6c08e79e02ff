import { ref } from 'vue'
import { rentingProvider } from '../renting.provider'
import type { Machine } from '../renting.types'

/** Up to 100 machines that can be booked (offered for rent, neither for sale nor sold). */
export function useRentableMachines() {
  const machines = ref<Machine[]>([])
  async function load() {
    const page = await rentingProvider.machines({
      page: 1,
      limit: 100,
      filters: { is_available_for_rent: ['1'], hide_sold: ['1'] },
    })
    machines.value = page.results.filter((m) => m.status !== 'for_sale' && m.status !== 'sold')
  }
  return { machines, load }
}
