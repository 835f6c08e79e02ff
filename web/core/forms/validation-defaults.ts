import type { App, InjectionKey } from 'vue'

export interface FormValidationDefaults {
  validateOnBlur: boolean
  validateOnChange: boolean
  validateOnInput: boolean
  validateOnModelUpdate: boolean
}

export const FORM_VALIDATION_DEFAULTS: InjectionKey<FormValidationDefaults> = Symbol('form-validation-defaults')

/** Forms validate a field on blur, change, input and model update. */
export const formValidationDefaults: FormValidationDefaults = Object.freeze({
  validateOnBlur: true,
  validateOnChange: true,
  validateOnInput: true,
  validateOnModelUpdate: true,
})

export function installFormValidationDefaults(app: App): void {
  app.provide(FORM_VALIDATION_DEFAULTS, formValidationDefaults)
}
