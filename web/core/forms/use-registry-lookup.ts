import { onBeforeUnmount, ref, shallowRef, getCurrentInstance } from 'vue'
import type { RegistryCompany } from './forms.types'
import { classifyRegistryNumber, digitsOnly, type RegistryNumber } from './registry-numbers'
import { registryLookupOffered } from './country'

export type RegistryLookupStatus = 'idle' | 'invalid' | 'searching' | 'found' | 'not-found' | 'unavailable'

export type RegistryFetcher = (number: RegistryNumber) => Promise<RegistryCompany>

export const CHECKSUM_HINT_DELAY_MS = 350
export const LOOKUP_DELAY_MS = 350
export const REGON9_LOOKUP_DELAY_MS = 700
export const UNAVAILABLE_BLOCK_MS = 30000

// Shared for the life of the program: answers (not-found included) and the outage block.
const cache = new Map<string, RegistryCompany | null>()
let blockedUntil = 0

export function resetRegistryLookupCache(): void {
  cache.clear()
  blockedUntil = 0
}

function errorMessage(err: unknown): string | undefined {
  return typeof err === 'object' && err !== null && 'message' in err
    ? String((err as { message: unknown }).message)
    : undefined
}

/**
 * Company register lookup as the user types: checksum first, a pause before asking,
 * a cache, a 30 s block after an outage, and only the newest answer is used.
 */
export function useRegistryLookup(fetcher: RegistryFetcher) {
  const status = ref<RegistryLookupStatus>('idle')
  const company = shallowRef<RegistryCompany | null>(null)
  let timer: ReturnType<typeof setTimeout> | null = null
  let sequence = 0
  let lastNumber: RegistryNumber | null = null

  function clearTimer() {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function show(answer: RegistryCompany | null) {
    company.value = answer
    status.value = answer ? 'found' : 'not-found'
  }

  async function run(number: RegistryNumber) {
    clearTimer()
    const mine = ++sequence
    lastNumber = number
    status.value = 'searching'
    try {
      const answer = await fetcher(number)
      if (mine !== sequence) return
      cache.set(`${number.kind}:${number.digits}`, answer)
      show(answer)
    } catch (err) {
      if (mine !== sequence) return
      if (errorMessage(err) === 'registry-company-not-found') {
        cache.set(`${number.kind}:${number.digits}`, null)
        show(null)
      } else {
        blockedUntil = Date.now() + UNAVAILABLE_BLOCK_MS
        company.value = null
        status.value = 'unavailable'
      }
    }
  }

  /** Call on every change of the field (and of the form's country). */
  function onInput(text: string, country: string | null | undefined) {
    clearTimer()
    sequence++ // answers to earlier lookups are dropped from now on
    if (!registryLookupOffered(country)) {
      company.value = null
      status.value = 'idle'
      return
    }
    const number = classifyRegistryNumber(text)
    if (!number) {
      company.value = null
      status.value = 'idle'
      const n = digitsOnly(text).length
      if (n === 9 || n === 10 || n === 14) {
        timer = setTimeout(() => {
          timer = null
          status.value = 'invalid'
        }, CHECKSUM_HINT_DELAY_MS)
      }
      return
    }
    const key = `${number.kind}:${number.digits}`
    if (cache.has(key)) {
      lastNumber = number
      show(cache.get(key) ?? null)
      return
    }
    lastNumber = number
    company.value = null
    if (Date.now() < blockedUntil) {
      status.value = 'unavailable'
      return
    }
    status.value = 'searching'
    const delay = number.kind === 'regon' && number.digits.length === 9 ? REGON9_LOOKUP_DELAY_MS : LOOKUP_DELAY_MS
    timer = setTimeout(() => {
      timer = null
      void run(number)
    }, delay)
  }

  /** "Try again": lifts the block and repeats the last lookup at once. */
  function retry() {
    blockedUntil = 0
    if (lastNumber) void run(lastNumber)
  }

  function reset() {
    clearTimer()
    sequence++
    company.value = null
    status.value = 'idle'
  }

  function dispose() {
    clearTimer()
    sequence++
  }

  if (getCurrentInstance()) onBeforeUnmount(dispose)

  return { status, company, onInput, retry, reset, dispose }
}
