function state = ga_record_state(options, state, flag)
% GA_RECORD_STATE  A ga-style plot function that keeps every call; stops once state.Generation reaches ga_stop_at.
  global ga_calls ga_stop_at
  ga_calls{end + 1} = struct('flag', flag, 'state', state, 'options', options);
  if ~isempty(ga_stop_at) && state.Generation >= ga_stop_at
    state.StopFlag = 'enough';
  end
end
