import { useEngineConnection } from "./EngineProvider"

/// The engine client of the nearest provider while its connection is ready, else null: a warming engine has a
/// client already but answers requests only once it is ready. Make no request while null.
export const useEngineClient = () => {
  const { client, status } = useEngineConnection()
  return status === "ready" ? client : null
}
