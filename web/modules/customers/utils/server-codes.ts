/** Server validation codes of the customer form → message keys (with placeholders). */

const CODE_FIELDS = [
  'name', 'first-name', 'last-name', 'address', 'zip-code', 'city', 'country', 'vat-country-code',
  'vat-id', 'regon-id', 'phone', 'phone-code', 'email', 'notes',
] as const;

export const FIELD_LABEL_KEYS: Readonly<Record<string, string>> = {
  name: 'customers.fields.name',
  'first-name': 'customers.fields.first-name',
  'last-name': 'customers.fields.last-name',
  address: 'customers.fields.address',
  'zip-code': 'customers.fields.zip-code',
  city: 'customers.fields.city',
  country: 'customers.fields.country',
  'vat-country-code': 'customers.fields.vat-country-code',
  'vat-id': 'customers.fields.vat-id',
  'regon-id': 'customers.fields.regon-id',
  phone: 'customers.fields.phone',
  'phone-code': 'customers.fields.phone-code',
  email: 'customers.fields.email',
  notes: 'customers.fields.notes',
};

type Translate = (key: string, params?: Record<string, string | number>) => string;

/** The code → text table handed to useApiErrors. */
export function customerServerMessages(trans: Translate): Record<string, string> {
  const map: Record<string, string> = {
    'customer-company-name-is-required': trans('customers.validation.company-name.required'),
    'customer-first-or-last-name-is-required': trans('customers.validation.name.required'),
    'customer-email-must-be-a-valid-email-address': trans('customers.validation.email.invalid'),
    'customer-is-company-must-be-boolean': trans('customers.validation.customer-type.invalid'),
  };
  for (const f of CODE_FIELDS) {
    const tooLong = f === 'regon-id' ? 'company-id' : f;
    map[`customer-${f}-exceeds-maximum-length`] = trans(`customers.validation.${tooLong}.too-long`);
    map[`customer-${f}-must-be-a-string`] = trans('customers.validation.invalid-value', {
      field: trans(FIELD_LABEL_KEYS[f]),
    });
  }
  return map;
}
