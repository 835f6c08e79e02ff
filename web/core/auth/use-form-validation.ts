import { type MaybeRefOrGetter, computed, onScopeDispose, ref, toValue, watch } from 'vue'
import { type AnySchema, ValidationError, reach } from 'yup'

type Values = Record<string, unknown>
type SchemaSource = AnySchema | (() => AnySchema)

export const FIELD_VALIDATION_DELAY_MS = 500

function resolveSchema(source: SchemaSource): AnySchema {
  return typeof source === 'function' ? source() : source
}

/** `items[0].name` → `items.0.name` */
export function toDottedPath(path: string | undefined): string {
  return (path ?? '').replace(/\[(\w+)\]/g, '.$1').replace(/^\./, '')
}

function flatten(value: unknown, prefix: string, out: Map<string, unknown>): void {
  if (value !== null && typeof value === 'object' && !(value instanceof Date) && !(value instanceof File)) {
    const entries = Array.isArray(value) ? value.map((v, i) => [String(i), v] as const) : Object.entries(value)
    if (entries.length === 0 && prefix) out.set(prefix, Array.isArray(value) ? '[]' : '{}')
    for (const [key, child] of entries) flatten(child, prefix ? `${prefix}.${key}` : key, out)
    return
  }
  out.set(prefix, value)
}

function changedLeaves(
  next: unknown,
  previous: Map<string, unknown>,
): { paths: string[]; snapshot: Map<string, unknown> } {
  const snapshot = new Map<string, unknown>()
  flatten(next, '', snapshot)
  const paths: string[] = []
  for (const [path, value] of snapshot)
    if (!previous.has(path) || !Object.is(previous.get(path), value)) paths.push(path)
  return { paths, snapshot }
}

function schemaHasField(schema: AnySchema, path: string, values: Values): boolean {
  try {
    reach(schema, path, values, values)
    return true
  } catch {
    return false
  }
}

/**
 * Schema validation for a form: every changed field is checked 500 ms after its
 * last change, the whole form on submit.
 */
export function useFormValidation(schemaSource: SchemaSource, form: MaybeRefOrGetter<Values>) {
  const errors = ref<Record<string, string>>({})
  const timers = new Map<string, ReturnType<typeof setTimeout>>()

  const validated = computed(() => Object.keys(errors.value).length === 0)

  function setError(path: string, message: string | null): void {
    const next = { ...errors.value }
    if (message) next[path] = message
    else delete next[path]
    errors.value = next
  }

  async function runFieldValidation(path: string): Promise<void> {
    const values = toValue(form)
    const schema = resolveSchema(schemaSource)
    if (!schemaHasField(schema, path, values)) return
    try {
      await schema.validateAt(path, values)
      setError(path, null)
    } catch (error) {
      if (error instanceof ValidationError) setError(path, error.errors[0] ?? error.message)
    }
  }

  function validateField(path: string): void {
    const existing = timers.get(path)
    if (existing) clearTimeout(existing)
    timers.set(
      path,
      setTimeout(() => {
        timers.delete(path)
        void runFieldValidation(path)
      }, FIELD_VALIDATION_DELAY_MS),
    )
  }

  async function submitForm(): Promise<boolean> {
    for (const timer of timers.values()) clearTimeout(timer)
    timers.clear()
    const next: Record<string, string> = {}
    try {
      await resolveSchema(schemaSource).validate(toValue(form), { abortEarly: false })
    } catch (error) {
      if (!(error instanceof ValidationError)) throw error
      const list = error.inner.length > 0 ? error.inner : [error]
      for (const item of list) {
        const path = toDottedPath(item.path)
        if (!(path in next)) next[path] = item.errors[0] ?? item.message
      }
    }
    errors.value = next
    return Object.keys(next).length === 0
  }

  function resetValidation(path?: string): void {
    if (path === undefined) {
      for (const timer of timers.values()) clearTimeout(timer)
      timers.clear()
      errors.value = {}
      return
    }
    const timer = timers.get(path)
    if (timer) clearTimeout(timer)
    timers.delete(path)
    setError(path, null)
  }

  let snapshot = new Map<string, unknown>()
  flatten(toValue(form), '', snapshot)
  const stop = watch(
    () => toValue(form),
    (next) => {
      const result = changedLeaves(next, snapshot)
      snapshot = result.snapshot
      for (const path of result.paths) validateField(path)
    },
    { deep: true },
  )

  onScopeDispose(() => {
    stop()
    for (const timer of timers.values()) clearTimeout(timer)
    timers.clear()
  })

  return { errors, submitForm, validated, validateField, resetValidation }
}
